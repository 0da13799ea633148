#include "NntpBackend.h"

#include "AppError.h"
#include "FakeNntpServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
const QByteArray Article = "Path: a!b\r\n"
                           "Newsgroups: de.test\r\n"
                           "Subject: \xe4rger\r\n"
                           "Message-ID: <1@x>\r\n"
                           "\r\n"
                           ".dot\r\n"
                           "..\r\n"
                           "body \xfc\r\n";

class Backend : public ::testing::Test
{
protected:
    Backend() : server(std::make_unique<FakeNntpServer>()) { settings.port = server->port(); }

    NntpBackend &backend()
    {
        if (!m_backend)
            m_backend = std::make_unique<NntpBackend>(settings);
        return *m_backend;
    }

    QString errorOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const AppError &error) {
            return error.text();
        }
        return {};
    }

    // The commands received since the last look, without connection numbers.
    QByteArrayList newCommands()
    {
        const QByteArrayList all = server->commands();
        QByteArrayList fresh;
        for (qsizetype i = m_seen; i < all.size(); ++i)
            fresh.append(all[i].mid(all[i].indexOf(' ') + 1));
        m_seen = all.size();
        return fresh;
    }

    std::unique_ptr<FakeNntpServer> server;
    NntpSettings settings;

private:
    std::unique_ptr<NntpBackend> m_backend;
    qsizetype m_seen = 0;
};

TEST_F(Backend, GroupsComeFromTheListOfTheLastCount)
{
    server->addGroup("de.b");
    server->addGroup("at.a");
    ASSERT_EQ(backend().groupCount(), 2);
    server->addGroup("ch.c");

    EXPECT_EQ(backend().groupName(0), QStringLiteral("de.b"));
    EXPECT_EQ(backend().groupName(1), QStringLiteral("at.a"));
    EXPECT_EQ(errorOf([&] { backend().groupName(2); }), QStringLiteral("Ungültiger Gruppenindex: 2 (es gibt 2 Gruppen)"));
    EXPECT_EQ(backend().groupCount(), 3);
    EXPECT_EQ(backend().groupName(2), QStringLiteral("ch.c"));
    EXPECT_EQ(newCommands(), (QByteArrayList{"MODE READER", "LIST ACTIVE", "LIST ACTIVE"}));
}

TEST_F(Backend, MarksAreTheServersAndAnEmptyGroupHasHighBelowLow)
{
    server->addGroup("de.leer", 5);
    server->addGroup("de.test");
    server->addArticle("de.test", Article);
    server->addArticle("de.test", Article);

    const qint32 empty = backend().openGroup(QStringLiteral("de.leer"));
    const qint32 full = backend().openGroup(QStringLiteral("de.test"));
    EXPECT_NE(empty, full);
    EXPECT_EQ(backend().lowestNumber(empty), 5);
    EXPECT_EQ(backend().highestNumber(empty), 4);
    EXPECT_EQ(backend().lowestNumber(full), 1);
    EXPECT_EQ(backend().highestNumber(full), 2);
    server->addArticle("de.test", Article);
    EXPECT_EQ(backend().highestNumber(full), 3);
}

TEST_F(Backend, ArticleTextIsByteForByteAndAGapIsEmpty)
{
    server->addGroup("de.test");
    server->addArticle("de.test", Article);
    server->addArticle("de.test", Article);
    server->removeArticle("de.test", 1);
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    newCommands();

    EXPECT_EQ(backend().articleText(handle, 2), Article);
    EXPECT_EQ(backend().articleText(handle, 1), QByteArray());
    EXPECT_EQ(backend().articleText(handle, 0), QByteArray());
    EXPECT_EQ(backend().articleText(handle, -5), QByteArray());
    EXPECT_EQ(newCommands(), (QByteArrayList{"ARTICLE 2", "ARTICLE 1"}));
}

TEST_F(Backend, ArticleOfAnotherOpenGroupSelectsItFirst)
{
    server->addGroup("de.a");
    server->addGroup("de.b");
    server->addArticle("de.a", "Subject: a\r\n\r\na\r\n");
    server->addArticle("de.b", "Subject: b\r\n\r\nb\r\n");
    const qint32 a = backend().openGroup(QStringLiteral("de.a"));
    const qint32 b = backend().openGroup(QStringLiteral("de.b"));
    newCommands();

    EXPECT_EQ(backend().articleText(a, 1), "Subject: a\r\n\r\na\r\n");
    EXPECT_EQ(backend().articleText(a, 1), "Subject: a\r\n\r\na\r\n");
    EXPECT_EQ(backend().articleText(b, 1), "Subject: b\r\n\r\nb\r\n");
    EXPECT_EQ(newCommands(), (QByteArrayList{"GROUP de.a", "ARTICLE 1", "ARTICLE 1", "GROUP de.b", "ARTICLE 1"}));
}

TEST_F(Backend, LostConnectionIsOpenedOnceMoreAndTheGroupSelectedAgain)
{
    server->addGroup("de.test");
    server->addArticle("de.test", "Subject: 1\r\n\r\n1\r\n");
    server->addArticle("de.test", "Subject: 2\r\n\r\n2\r\n");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    ASSERT_EQ(backend().articleText(handle, 1), "Subject: 1\r\n\r\n1\r\n");

    server->cutConnections();

    EXPECT_EQ(backend().articleText(handle, 2), "Subject: 2\r\n\r\n2\r\n");
    EXPECT_EQ(server->connectionsAccepted(), 2);
    const QByteArrayList commands = server->commands();
    EXPECT_EQ(commands.mid(commands.size() - 3), (QByteArrayList{"2 MODE READER", "2 GROUP de.test", "2 ARTICLE 2"}));
}

TEST_F(Backend, ServerGoneForGoodIsAnErrorAfterOneMoreTry)
{
    server->addGroup("de.test");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    server.reset();

    const QString error = errorOf([&] { backend().highestNumber(handle); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Keine Verbindung zum Newsserver 127.0.0.1:%1").arg(settings.port)))
        << qPrintable(error);
}

TEST_F(Backend, UnknownGroupAndHandle)
{
    try {
        backend().openGroup(QStringLiteral("de.nix"));
        FAIL() << "opened";
    } catch (const AppError &error) {
        EXPECT_EQ(error.kind(), AppError::Kind::UnknownGroup);
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("Der Newsserver lehnt GROUP de.nix ab: 411 No such group")));
    }
    EXPECT_EQ(errorOf([&] { backend().articleText(7, 1); }), QStringLiteral("Ungültiges Handle: 7"));
}

TEST_F(Backend, ImportByIhaveStoresUnderTheDerivedIdOnceEvenWhenRepeated)
{
    server->addGroup("de.ziel");

    backend().importArticle(Article, QStringLiteral("de.ziel"), true, false);
    backend().importArticle(Article, QStringLiteral("de.ziel"), true, false);

    const FakeNntpServer::Group target = server->group("de.ziel");
    ASSERT_EQ(target.articles.size(), 1);
    const QByteArray id = derivedMessageId(QStringLiteral("de.ziel"), "<1@x>");
    EXPECT_EQ(target.articles.value(1), prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave).article);
    EXPECT_TRUE(target.articles.value(1).contains("Subject: \xe4rger\r\n"));
    EXPECT_EQ(newCommands(), (QByteArrayList{"IHAVE " + id, "IHAVE " + id}));
}

TEST_F(Backend, ImportByPostTakesADuplicateAsStored)
{
    settings.store = NntpSettings::Store::Post;
    server->addGroup("de.ziel");

    backend().importArticle(Article, QStringLiteral("de.ziel"), false, false);
    backend().importArticle(Article, QStringLiteral("de.ziel"), false, false);

    EXPECT_EQ(server->group("de.ziel").articles.size(), 1);
    EXPECT_EQ(newCommands(), (QByteArrayList{"MODE READER", "POST", "POST"}));
}

TEST_F(Backend, EmptyTextStoresNothing)
{
    backend().importArticle({}, QStringLiteral("de.ziel"), true, false);
    EXPECT_TRUE(server->commands().isEmpty());
}

TEST_F(Backend, ImportAfterALostTransitConnectionGoesThrough)
{
    server->addGroup("de.ziel");
    backend().importArticle("Subject: a\r\nMessage-ID: <a@x>\r\n\r\na\r\n", QStringLiteral("de.ziel"), true, false);
    server->cutConnections();
    backend().importArticle("Subject: b\r\nMessage-ID: <b@x>\r\n\r\nb\r\n", QStringLiteral("de.ziel"), true, false);
    EXPECT_EQ(server->group("de.ziel").articles.size(), 2);
    EXPECT_EQ(server->connectionsAccepted(), 2);
}

TEST_F(Backend, RefusedArticleNamesCommandCodeWordsAndSetting)
{
    server->addGroup("de.ziel");
    server->refuseNextArticle("437 Article posted too far in the past");

    const QString error = errorOf([&] { backend().importArticle(Article, QStringLiteral("de.ziel"), false, false); });

    EXPECT_EQ(error, QStringLiteral("Der Newsserver lehnt IHAVE <1@x> ab: 437 Article posted too far in the past. "
                                    "In inn.conf artcutoff: 0 setzen, damit alte Artikel angenommen werden."));
    EXPECT_TRUE(server->group("de.ziel").articles.isEmpty());
}

TEST_F(Backend, LoginOnEveryNewConnectionAndNeverThePasswordInAnError)
{
    server->addGroup("de.test");
    server->requireLogin("trovale", "geheim");
    settings.user = QStringLiteral("trovale");
    settings.password = QStringLiteral("geheim");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    server->cutConnections();
    EXPECT_EQ(backend().highestNumber(handle), 0);

    server->requireLogin("trovale", "anders");
    server->cutConnections();
    const QString error = errorOf([&] { backend().highestNumber(handle); });
    EXPECT_TRUE(error.contains(QStringLiteral("AUTHINFO PASS ab: 481"))) << qPrintable(error);
    EXPECT_FALSE(error.contains(QStringLiteral("geheim")));
}
} // namespace

namespace {
class BreakingName : public Backend, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(BreakingName, IsAnUnknownGroupAndReachesNoServer)
{
    const QString group = QString::fromLatin1(GetParam());
    for (const std::function<void()> &call : std::initializer_list<std::function<void()>>{
             [&] { backend().openGroup(group); },
             [&] { backend().importArticle("Subject: a\r\n\r\na\r\n", group, true, false); }}) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const AppError &error) {
            EXPECT_EQ(error.kind(), AppError::Kind::UnknownGroup);
            EXPECT_EQ(error.text(), QStringLiteral("Unbekannte Gruppe: ") + group);
        }
    }
    EXPECT_TRUE(server->commands().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, BreakingName,
                         ::testing::Values("de.a\r\nPOST", "de.a\nQUIT", "de.a b", "de.a\tb", "", "de.\x01", "de.a,de.b"));
} // namespace

namespace {
TEST_F(Backend, ArticleAfterACallThatClosedTheConnectionSelectsTheGroupAgain)
{
    server->addGroup("de.test");
    server->addArticle("de.test", "Subject: 1\r\n\r\n1\r\n");
    server->addArticle("de.test", "Subject: 2\r\n\r\n2\r\n");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    server->refuseNext("ARTICLE 1", "kaputt");
    EXPECT_TRUE(errorOf([&] { backend().articleText(handle, 1); }).startsWith(QStringLiteral("Unverständliche Antwort")));

    EXPECT_EQ(backend().articleText(handle, 2), "Subject: 2\r\n\r\n2\r\n");
    const QByteArrayList commands = server->commands();
    EXPECT_EQ(commands.mid(commands.size() - 3), (QByteArrayList{"2 MODE READER", "2 GROUP de.test", "2 ARTICLE 2"}));
}

TEST_F(Backend, UnexpectedAnswerWithDataIsNotTakenForTheNextAnswer)
{
    server->addGroup("de.test");
    server->addArticle("de.test", "Subject: 1\r\n\r\n1\r\n");
    server->addArticle("de.test", "Subject: 2\r\n\r\n2\r\n");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    server->refuseNext("ARTICLE 1", "221 1 <1@x> head follows\r\nSubject: 1\r\n.");

    EXPECT_EQ(errorOf([&] { backend().articleText(handle, 1); }),
              QStringLiteral("Der Newsserver lehnt ARTICLE 1 in de.test ab: 221 1 <1@x> head follows"));
    EXPECT_EQ(backend().articleText(handle, 2), "Subject: 2\r\n\r\n2\r\n");
}

TEST_F(Backend, OnlyGroupsThatOpenByteForByteAreListedAndNoNameTwice)
{
    for (const QByteArray &name : {QByteArray("de.latin1.\xe4"), QByteArray("de.a\tb"), QByteArray("de.nul.\0x", 9),
                                   QByteArray("de.utf8.\xc3\xa4"), QByteArray("de.\x7f"), QByteArray("de.ok"),
                                   QByteArray("de.utf8.\xe4"), QByteArray("de.ok")})
        server->addGroup(name);
    QStringList names;
    for (qint32 i = 0; i < backend().groupCount(); ++i)
        names.append(backend().groupName(i));

    EXPECT_EQ(names, (QStringList{QStringLiteral("de.latin1.ä"), QStringLiteral("de.utf8.ä"), QStringLiteral("de.ok")}));
    newCommands();
    for (const QString &name : names)
        EXPECT_NO_THROW(backend().openGroup(name)) << qPrintable(name);
    EXPECT_EQ(newCommands(), (QByteArrayList{"GROUP de.latin1.\xe4", "GROUP de.utf8.\xc3\xa4", "GROUP de.ok"}));
}

TEST_F(Backend, OneDeadlineCoversTheCallAndItsRetry)
{
    settings.callTimeoutMs = 1000;
    server->addGroup("de.test");
    server->addArticle("de.test", "Subject: 1\r\n\r\n1\r\n");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    server->faultNext("ARTICLE", {FakeNntpServer::Fault::Kind::Stall, {}, 0, true});
    server->cutConnections();
    backend().startCall();

    const QString error = errorOf([&] { backend().articleText(handle, 1); });

    EXPECT_EQ(error, QStringLiteral("Der Newsserver 127.0.0.1:%1 hat bei ARTICLE 1 in de.test nicht rechtzeitig "
                                    "geantwortet (Frist je Aufruf: 1 s, Schlüssel timeout in der Konfiguration der "
                                    "Brücke); die Verbindung ist getrennt")
                         .arg(settings.port));
    EXPECT_EQ(server->connectionsAccepted(), 2);
}

TEST_F(Backend, PasswordEchoedOnAnyPathStaysOut)
{
    server->addGroup("de.test");
    server->requireLogin("trovale", "geheim");
    settings.user = QStringLiteral("trovale");
    settings.password = QStringLiteral("geheim");
    server->refuseNext("GROUP", "411 no group geheim");

    const QString error = errorOf([&] { backend().openGroup(QStringLiteral("de.test")); });

    EXPECT_EQ(error, QStringLiteral("Der Newsserver lehnt GROUP de.test ab: 411 no group ***"));
}
} // namespace
