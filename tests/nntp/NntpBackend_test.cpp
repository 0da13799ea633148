/*
 * Drives NntpBackend against a FakeNntpServer and checks its results, its German error texts and
 * the exact commands the server received. A test stages groups, articles, refusals or faults,
 * makes its calls and then compares the log: commands() puts the connection's number before each
 * line, while newCommands() gives the lines since it was last called. Lookups and stores use
 * separate connections, which is why expected lists mix MODE READER, HEAD and STAT with MODE
 * STREAM, TAKETHIS or IHAVE. Settings are changed before the backend that is to use them comes
 * into being, and staged refusals stand directly before the call meant to meet them.
 */
#include "NntpBackend.h"

#include "AppError.h"
#include "BackendTest.h"
#include "FakeNntpServer.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>
#include <tuple>

namespace {
// The lines ".dot" and ".." travel with an extra leading dot in NNTP, which both directions must
// add and remove. The bytes \xe4 and \xfc are not valid UTF-8 here, so the text must never pass
// through a decoded string.
const QByteArray Article = "Path: a!b\r\n"
                           "Newsgroups: de.test\r\n"
                           "Subject: \xe4rger\r\n"
                           "Message-ID: <1@x>\r\n"
                           "\r\n"
                           ".dot\r\n"
                           "..\r\n"
                           "body \xfc\r\n";

// groupName() answers from the list that the last groupCount() fetched. ch.c is added after the
// count, so index 2 is out of range until the next count, although the server already has three
// groups. The log confirms it: two LIST ACTIVE for two counts, none for the names, which also keep
// the server's order instead of being sorted.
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
    // A low mark of 5 without articles gives a high mark of 4, so a loop from low to high runs
    // zero times.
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
    // The marks are asked for again on each call and not kept from openGroup(): the new article
    // moves the high mark from 2 to 3 under the same handle.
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
    // Called for its effect: it drops the commands of the setup, so that the comparison at the end
    // sees the reads alone.
    newCommands();

    EXPECT_EQ(backend().articleText(handle, 2), Article);
    EXPECT_EQ(backend().articleText(handle, 1), QByteArray());
    // Article numbers start at 1, so 0 and -5 are answered like a gap without asking the server;
    // the log has no ARTICLE for them.
    EXPECT_EQ(backend().articleText(handle, 0), QByteArray());
    EXPECT_EQ(backend().articleText(handle, -5), QByteArray());
    // After the gap, 2 was asked for ahead; its answer is the same text. Only
    // once it is read has the server surely logged that command.
    EXPECT_EQ(backend().articleText(handle, 2), Article);
    EXPECT_EQ(newCommands(), (QByteArrayList{"ARTICLE 2", "ARTICLE 1", "ARTICLE 2"}));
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
    // The second openGroup() left de.b selected, and ARTICLE by number refers to the selected
    // group. The first read of a therefore needs GROUP de.a, the second does not, and the read of
    // b has to switch back.
    EXPECT_EQ(newCommands(), (QByteArrayList{"GROUP de.a", "ARTICLE 1", "ARTICLE 1", "GROUP de.b", "ARTICLE 1"}));
}

TEST_F(Backend, LostConnectionIsOpenedOnceMoreAndTheGroupSelectedAgain)
{
    server->addGroup("de.test");
    server->addArticle("de.test", "Subject: 1\r\n\r\n1\r\n");
    server->addArticle("de.test", "Subject: 2\r\n\r\n2\r\n");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    ASSERT_EQ(backend().articleText(handle, 1), "Subject: 1\r\n\r\n1\r\n");

    // The backend learns of the loss only when it next uses the connection.
    server->cutConnections();

    EXPECT_EQ(backend().articleText(handle, 2), "Subject: 2\r\n\r\n2\r\n");
    EXPECT_EQ(server->connectionsAccepted(), 2);
    const QByteArrayList commands = server->commands();
    // A new connection has no group selected, so ARTICLE 2 alone would be refused there: GROUP has
    // to be sent again first. The caller's handle stays valid throughout.
    EXPECT_EQ(commands.mid(commands.size() - 3), (QByteArrayList{"2 MODE READER", "2 GROUP de.test", "2 ARTICLE 2"}));
}

TEST_F(Backend, ServerGoneForGoodIsAnErrorAfterOneMoreTry)
{
    server->addGroup("de.test");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    // Destroying the server also frees its port, so unlike after cutConnections() the second try
    // cannot connect either.
    server.reset();

    const QString error = errorOf([&] { backend().highestNumber(handle); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Keine Verbindung zum Newsserver 127.0.0.1:%1").arg(settings.port)))
        << qPrintable(error);
}

TEST_F(Backend, UnknownGroupAndHandle)
{
    // errorOf() gives the text alone, so the kind is checked with a catch of its own.
    try {
        backend().openGroup(QStringLiteral("de.nix"));
        FAIL() << "opened";
    } catch (const AppError &error) {
        EXPECT_EQ(error.kind(), AppError::Kind::UnknownGroup);
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("Der Newsserver lehnt GROUP de.nix ab: 411 No such group")));
    }
    // No openGroup() has succeeded, so no handle has been given out and 7 is unknown.
    EXPECT_EQ(errorOf([&] { backend().articleText(7, 1); }), QStringLiteral("Ungültiges Handle: 7"));
}

TEST_F(Backend, ImportByIhaveStoresUnderTheDerivedIdOnceEvenWhenRepeated)
{
    server->addGroup("de.ziel");

    // The repeat offers the same derived ID. The server refuses it as known, and the import counts
    // as done only because the copy is found in the target.
    backend().importArticle(Article, QStringLiteral("de.ziel"), true, false);
    backend().importArticle(Article, QStringLiteral("de.ziel"), true, false);

    const FakeNntpServer::Group target = server->group("de.ziel");
    ASSERT_EQ(target.articles.size(), 1);
    const QByteArray id = derivedMessageId(QStringLiteral("de.ziel"), "<1@x>");
    EXPECT_EQ(target.articles.value(1), prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave).article);
    EXPECT_TRUE(target.articles.value(1).contains("Subject: \xe4rger\r\n"));
    // The first import checks the target, hears that streaming is not offered, stores by IHAVE and
    // confirms with HEAD. The second skips the target check. Its HEAD finds a copy whose Xref
    // names number 1 in de.ziel, and GROUP with STAT 1 makes sure that this number still belongs
    // to that article.
    EXPECT_EQ(newCommands(),
              (QByteArrayList{"MODE READER", "LIST ACTIVE de.ziel", "MODE STREAM", "IHAVE " + id, "HEAD " + id,
                              "IHAVE " + id, "HEAD " + id, "GROUP de.ziel", "STAT 1"}));
}

TEST_F(Backend, ImportByPostCountsADuplicateOnlyWhenTheTargetHoldsIt)
{
    settings.store = NntpSettings::Store::Post;
    server->addGroup("de.ziel");

    backend().importArticle(Article, QStringLiteral("de.ziel"), false, false);
    backend().importArticle(Article, QStringLiteral("de.ziel"), false, false);

    EXPECT_EQ(server->group("de.ziel").articles.size(), 1);
    // MODE READER appears twice because lookups and POST each have their own connection. The third
    // argument is false, so the article goes out under its own <1@x>, and HEAD asks for that ID.
    EXPECT_EQ(newCommands(), (QByteArrayList{"MODE READER", "LIST ACTIVE de.ziel", "MODE READER", "POST", "HEAD <1@x>",
                                             "POST", "HEAD <1@x>", "GROUP de.ziel", "STAT 1"}));
}

TEST_F(Backend, EmptyTextStoresNothing)
{
    backend().importArticle({}, QStringLiteral("de.ziel"), true, false);
    // An empty text returns before the target check, so not even a LIST ACTIVE is sent.
    EXPECT_TRUE(server->commands().isEmpty());
}

// Each text gets an ID of its own, also where the IDs differ only in
// blanks; a second import of the same texts stores nothing more.
TEST_F(Backend, ArticlesWithoutAValidIdAreEachStoredOnce)
{
    server->addGroup("de.ziel");
    const QByteArrayList texts = {"Subject: a\r\nMessage-ID: \r\n\r\na\r\n", "Subject: b\r\nMessage-ID:\r\n\r\nb\r\n",
                                  "Subject: c\r\nMessage-ID: <c d@x>\r\n\r\nc\r\n",
                                  "Subject: d\r\nMessage-ID: <c  d@x>\r\n\r\nd\r\n"};
    // That makes 16 imports of four texts. The ID made for such a text does not depend on keeps,
    // so the four imports of one text all lead to the same stored article.
    for (int run = 0; run < 2; ++run)
        for (const QByteArray &text : texts)
            for (const bool keeps : {true, false})
                backend().importArticle(text, QStringLiteral("de.ziel"), keeps, false);

    EXPECT_EQ(server->group("de.ziel").articles.size(), texts.size());
}

// The bound of further IDs: an error that names the article, the target
// and what makes the server remember IDs.
TEST_F(Backend, ArticleWhoseEveryFurtherIdTheServerKnowsIsAnError)
{
    server->addGroup("de.ziel");
    server->addGroup("junk");
    const QByteArray text = "Xref: quelle de.quelle:4\r\n" + Article;
    // Attempts 0 to 999 give the 1000 IDs named in the error. Each is put into junk, so the server
    // knows every ID, while a lookup finds none of the copies in de.ziel. The import must end with
    // an error instead of trying IDs without bound.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray id = prepareImport(text, QStringLiteral("de.ziel"), true, Transfer::Ihave, attempt).messageId;
        server->addArticle("junk", "Message-ID: " + id + "\r\n\r\nx\r\n");
    }

    const QString error = errorOf([&] { backend().importArticle(text, QStringLiteral("de.ziel"), true, false); });

    EXPECT_EQ(error, QStringLiteral("Der Newsserver kennt alle 1000 Message-IDs, unter denen die Brücke den Artikel "
                                    "de.quelle:4 ablegen kann, hält ihn aber unter keiner in de.ziel: er hat ihn unter "
                                    "jeder abgelehnt oder gelöscht und merkt sich die IDs (INN: remembertrash in "
                                    "inn.conf, /remember/ in expire.ctl)"));
    EXPECT_TRUE(server->group("de.ziel").articles.isEmpty());
}

TEST_F(Backend, TargetIsCheckedOncePerTargetAndGroupCount)
{
    server->addGroup("de.ziel");
    server->addGroup("de.zwei");
    const auto import = [this](const char *id, const char *group) {
        backend().importArticle(QByteArray("Subject: a\r\nMessage-ID: ") + id + "\r\n\r\na\r\n",
                                QString::fromLatin1(group), true, false);
    };
    import("<a@x>", "de.ziel");
    import("<b@x>", "de.ziel");
    import("<c@x>", "de.zwei");
    // Counting the groups starts a new pass and forgets which targets were checked. <a@x> causes
    // the check of de.ziel, <b@x> relies on it, <c@x> needs one for de.zwei, and <d@x> has de.ziel
    // checked again after the count.
    backend().groupCount();
    import("<d@x>", "de.ziel");

    QByteArrayList lists;
    for (const QByteArray &command : newCommands())
        if (command.startsWith("LIST"))
            lists.append(command);
    EXPECT_EQ(lists, (QByteArrayList{"LIST ACTIVE de.ziel", "LIST ACTIVE de.zwei", "LIST ACTIVE", "LIST ACTIVE de.ziel"}));
    EXPECT_EQ(server->group("de.ziel").articles.size(), 3);
}

TEST_F(Backend, ImportAfterALostTransitConnectionGoesThrough)
{
    server->addGroup("de.ziel");
    backend().importArticle("Subject: a\r\nMessage-ID: <a@x>\r\n\r\na\r\n", QStringLiteral("de.ziel"), true, false);
    // Both connections of the first import are gone while the backend still takes them for open.
    // Each has to notice the loss and be opened once more for the second import.
    server->cutConnections();
    backend().importArticle("Subject: b\r\nMessage-ID: <b@x>\r\n\r\nb\r\n", QStringLiteral("de.ziel"), true, false);
    EXPECT_EQ(server->group("de.ziel").articles.size(), 2);
    // The lookup and the transit connection, each twice.
    EXPECT_EQ(server->connectionsAccepted(), 4);
}

TEST_F(Backend, RefusedArticleNamesItsPlaceTargetWordsAndSetting)
{
    server->addGroup("de.ziel");
    // This refuses the article once it has been sent, not the IHAVE command itself.
    server->refuseNextArticle("437 Article posted too far in the past");
    const QByteArray text = "Xref: quelle de.quelle:17 de.andere:3\r\n" + Article;

    const QString error = errorOf([&] { backend().importArticle(text, QStringLiteral("de.ziel"), false, false); });

    // The place comes from the first entry of Xref, so de.andere:3 does not appear. The server's
    // own words are quoted in full, and the inn.conf setting that helps is added after them.
    EXPECT_EQ(error, QStringLiteral("Der Newsserver lehnt IHAVE <1@x> (Artikel de.quelle:17 für de.ziel) ab: 437 "
                                    "Article posted too far in the past. In inn.conf artcutoff: 0 setzen, damit "
                                    "alte Artikel angenommen werden."));
    EXPECT_TRUE(server->group("de.ziel").articles.isEmpty());
}

TEST_F(Backend, LoginOnEveryNewConnectionAndNeverThePasswordInAnError)
{
    server->addGroup("de.test");
    server->requireLogin("trovale", "geheim");
    settings.user = QStringLiteral("trovale");
    settings.password = QStringLiteral("geheim");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    // The new connection starts without a login, so highestNumber() has to log in and select the
    // group before it can answer. The 0 is the high mark of an empty group whose low mark is 1.
    server->cutConnections();
    EXPECT_EQ(backend().highestNumber(handle), 0);

    // The server now expects another password, so the login on the next connection fails while the
    // backend still sends the old one. That is the moment when an error might quote the command
    // with the password in it.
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
    // Opening and importing are separate ways for a group name to get into a command, so both have
    // to reject it, and before the first command is sent.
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

// A line break would end the command and turn the rest into another: "GROUP de.a", then "POST". A
// blank or tab would split the argument, and a comma separates two groups in a Newsgroups field.
// The empty name and the control character \x01 are no group names either.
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
    // A line without a status code leaves open where the next answer begins, so the backend closes
    // the connection. It must then also forget the selected group, or the next read would send
    // ARTICLE 2 to a connection without one.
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
    // 221 is the answer to HEAD and brings a data block, here with its closing dot. If the block
    // stayed unread, "Subject: 1" would be taken for the answer to the next command.
    server->refuseNext("ARTICLE 1", "221 1 <1@x> head follows\r\nSubject: 1\r\n.");

    EXPECT_EQ(errorOf([&] { backend().articleText(handle, 1); }),
              QStringLiteral("Der Newsserver lehnt ARTICLE 1 in de.test ab: 221 1 <1@x> head follows"));
    EXPECT_EQ(backend().articleText(handle, 2), "Subject: 2\r\n\r\n2\r\n");
}

TEST_F(Backend, OnlyGroupsThatOpenByteForByteAreListedAndNoNameTwice)
{
    // The names with a tab, a NUL and \x7f are left out. de.utf8.\xe4 is not valid UTF-8 and would
    // show as "de.utf8.ä", the name that the UTF-8 spelling already has; opening that sends
    // \xc3\xa4, so the second group could not be reached and is not listed. The length 9 is given
    // because the text would otherwise end at the NUL.
    for (const QByteArray &name : {QByteArray("de.latin1.\xe4"), QByteArray("de.a\tb"), QByteArray("de.nul.\0x", 9),
                                   QByteArray("de.utf8.\xc3\xa4"), QByteArray("de.\x7f"), QByteArray("de.ok"),
                                   QByteArray("de.utf8.\xe4"), QByteArray("de.ok")})
        server->addGroup(name);
    QStringList names;
    // groupCount() in the condition fetches the list anew in each round. The server's groups do
    // not change meanwhile, so the indexes stay valid.
    for (qint32 i = 0; i < backend().groupCount(); ++i)
        names.append(backend().groupName(i));

    EXPECT_EQ(names, (QStringList{QStringLiteral("de.latin1.ä"), QStringLiteral("de.utf8.ä"), QStringLiteral("de.ok")}));
    newCommands();
    for (const QString &name : names)
        EXPECT_NO_THROW(backend().openGroup(name)) << qPrintable(name);
    // The names go back out in the bytes the server listed: the same "ä" is \xe4 in one group and
    // \xc3\xa4 in the other.
    EXPECT_EQ(newCommands(), (QByteArrayList{"GROUP de.latin1.\xe4", "GROUP de.utf8.\xc3\xa4", "GROUP de.ok"}));
}

TEST_F(Backend, OneDeadlineCoversTheCallAndItsRetry)
{
    settings.callTimeoutMs = 1000;
    server->addGroup("de.test");
    server->addArticle("de.test", "Subject: 1\r\n\r\n1\r\n");
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    // The last value makes the fault permanent: the retry sends a second ARTICLE, which has to
    // stall as well.
    server->faultNext("ARTICLE", {FakeNntpServer::Fault::Kind::Stall, {}, 0, true});
    server->cutConnections();
    // Starts the 1000 ms that the first try on the cut connection, the reconnect and the stalled
    // second try share.
    backend().startCall();

    const QString error = errorOf([&] { backend().articleText(handle, 1); });

    EXPECT_EQ(error, QStringLiteral("Der Newsserver 127.0.0.1:%1 hat bei ARTICLE 1 in de.test nicht rechtzeitig "
                                    "geantwortet (Frist je Aufruf: 1 s, Schlüssel timeout in der Konfiguration der "
                                    "Brücke); die Verbindung ist getrennt")
                         .arg(settings.port));
    // The first connection and one retry. A timeout does not lead to a third.
    EXPECT_EQ(server->connectionsAccepted(), 2);
}

TEST_F(Backend, PasswordEchoedOnAnyPathStaysOut)
{
    server->addGroup("de.test");
    server->requireLogin("trovale", "geheim");
    settings.user = QStringLiteral("trovale");
    settings.password = QStringLiteral("geheim");
    // The server repeats the password in a refusal of some other command than the login. Errors
    // quote the server's words, so the password has to be replaced in them, here by ***.
    server->refuseNext("GROUP", "411 no group geheim");

    const QString error = errorOf([&] { backend().openGroup(QStringLiteral("de.test")); });

    EXPECT_EQ(error, QStringLiteral("Der Newsserver lehnt GROUP de.test ab: 411 no group ***"));
}

// A server that knows an ID but does not hold its article in the target
// (refused once, since removed, or filed in another group) gets the article
// under the next further ID; reruns find each article there once.
class KnownId : public Backend, public ::testing::WithParamInterface<NntpSettings::Store>
{
protected:
    void SetUp() override
    {
        // Set before the first import, so that the backend is made with the store under test.
        settings.store = GetParam();
        server->addGroup("de.ziel");
        server->addGroup("junk");
    }

    QByteArray idOf(int attempt) const
    {
        // With IHAVE attempt 0 is a derived ID, with POST it is the article's own <1@x>; later
        // attempts are derived in both. Transfer::Ihave serves both stores because only the ID is
        // used here, and that does not depend on the transfer.
        const bool keeps = GetParam() == NntpSettings::Store::Ihave;
        return prepareImport(Article, QStringLiteral("de.ziel"), keeps, Transfer::Ihave, attempt).messageId;
    }

    void import() { backend().importArticle(Article, QStringLiteral("de.ziel"), GetParam() == NntpSettings::Store::Ihave, false); }

    QByteArrayList targetIds() const
    {
        QByteArrayList ids;
        // The 12 skips "Message-ID: ". The first hit is the current ID, since
        // X-Original-Message-ID stands after it. The articles come from a hash, so their order
        // would be arbitrary if the target held more than one.
        for (const QByteArray &text : server->group("de.ziel").articles)
            ids.append(text.mid(text.indexOf("Message-ID: ") + 12).split('\r').first());
        return ids;
    }
};

TEST_P(KnownId, ArticleGoesUnderTheNextFurtherIdAndIsFoundThereOnce)
{
    // The refused article uses up attempt 0, whose ID the server now remembers. The next import
    // hears that it is known, finds no copy and stores under attempt 1; the one after finds that
    // copy and stores nothing.
    server->refuseNextArticle("437 Too old");
    EXPECT_FALSE(errorOf([&] { import(); }).isEmpty());
    import();
    import();
    EXPECT_EQ(targetIds(), QByteArrayList{idOf(1)});

    // The server still remembers the ID of the removed article, so attempts 0 and 1 are both known
    // without a copy, and the article moves on to attempt 2.
    server->removeArticle("de.ziel", 1);
    import();
    import();
    EXPECT_EQ(targetIds(), QByteArrayList{idOf(2)});

    // Filed in another group under the first further ID it does not hold.
    server->addArticle("junk", "Message-ID: " + idOf(3) + "\r\n\r\nx\r\n");
    // The copy under attempt 2 has number 2, as the number of the removed article is not used
    // again. Attempts 0 to 2 are now remembered and 3 is held in junk, so attempt 4 is the first
    // free one.
    server->removeArticle("de.ziel", 2);
    import();
    EXPECT_EQ(targetIds(), QByteArrayList{idOf(4)});
    // The attempts must all differ, or the comparisons above could pass with a repeated ID.
    EXPECT_EQ(QSet<QByteArray>({idOf(0), idOf(1), idOf(2), idOf(3), idOf(4)}).size(), 5);
}

INSTANTIATE_TEST_SUITE_P(Stores, KnownId, ::testing::Values(NntpSettings::Store::Ihave, NntpSettings::Store::Post),
                         [](const auto &info) { return info.param == NntpSettings::Store::Ihave ? "ihave" : "post"; });

struct FlagCase
{
    const char *name;
    const char *flag; // nullptr: no such group
    // The whole error text, not a part of it.
    const char *text;
};

std::ostream &operator<<(std::ostream &os, const FlagCase &c)
{
    return os << c.name;
}

class TargetFlag : public Backend, public ::testing::WithParamInterface<FlagCase>
{
};

// Nothing goes to a target that the server would not file the article in.
TEST_P(TargetFlag, IsRefusedBeforeAnyArticleWithTheCommandThatChangesIt)
{
    // Without a flag the group is not created, so LIST ACTIVE finds no line for it, which gives an
    // error of its own.
    if (GetParam().flag) {
        server->addGroup("de.ziel");
        server->setFlag("de.ziel", GetParam().flag);
    }
    for (const NntpSettings::Store store : {NntpSettings::Store::Ihave, NntpSettings::Store::Post}) {
        settings.store = store;
        // A backend for each store, so that it takes the changed setting and no target check is
        // carried over from the round before.
        NntpBackend fresh(settings);
        const QString error = errorOf([&] { fresh.importArticle(Article, QStringLiteral("de.ziel"), true, false); });
        EXPECT_EQ(error, QString::fromUtf8(GetParam().text));
    }
    // Streaming is not offered here, which leaves IHAVE and POST as the ways an article could go
    // out. LIST ACTIVE is expected, as it is what brings the flag.
    for (const QByteArray &command : newCommands())
        EXPECT_FALSE(command.startsWith("IHAVE") || command.startsWith("POST")) << command.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Flags, TargetFlag,
    ::testing::Values(
        FlagCase{"missing", nullptr,
                 "Die Zielgruppe de.ziel gibt es auf dem Newsserver nicht. Anlegen mit: ctlinnd newgroup de.ziel"},
        FlagCase{"moderated", "m",
                 "Die Zielgruppe de.ziel ist moderiert (Kennzeichen m): der Newsserver legt Artikel nicht ab, sondern "
                 "schickt sie dem Moderator. Ändern mit: ctlinnd changegroup de.ziel y"},
        FlagCase{"closed", "x",
                 "Die Zielgruppe de.ziel nimmt keine Artikel an (Kennzeichen x). Ändern mit: ctlinnd changegroup "
                 "de.ziel y"},
        FlagCase{"junk", "j",
                 "Die Zielgruppe de.ziel legt Artikel in junk ab statt in sich (Kennzeichen j). Ändern mit: ctlinnd "
                 "changegroup de.ziel y"},
        FlagCase{"alias", "=de.echt",
                 "Die Zielgruppe de.ziel ist ein anderer Name für de.echt (Kennzeichen =de.echt): der Newsserver legt "
                 "Artikel dort ab. Ändern mit: ctlinnd changegroup de.ziel y"}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace

namespace {
// The derived ID of Article in de.ziel under that attempt.
QByteArray streamedId(int attempt)
{
    return prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave, attempt).messageId;
}

// "%0", "%1": the IDs of those attempts.
QByteArray withIds(QByteArray text)
{
    // The placeholders keep computed IDs out of the case table, where commands and errors name
    // them by attempt.
    for (int attempt = 0; attempt < 3; ++attempt)
        text.replace("%" + QByteArray::number(attempt), streamedId(attempt));
    return text;
}

struct StreamingCase
{
    const char *name;
    // Prepares the server before the import, the backend's first call in the test.
    std::function<void(FakeNntpServer &)> stage;
    QByteArrayList transit; // the commands after the target check
    int stored;             // articles in de.ziel afterwards
    // Empty when the import succeeds; may hold the same placeholders as transit.
    const char *error;
};

std::ostream &operator<<(std::ostream &os, const StreamingCase &c)
{
    return os << c.name;
}

class Streaming : public Backend, public ::testing::WithParamInterface<StreamingCase>
{
protected:
    void SetUp() override
    {
        server->addGroup("de.ziel");
        server->addGroup("junk");
    }
};

// One import: TAKETHIS where the server streams; after its 439, IHAVE
// tells a duplicate from a refusal as without streaming.
TEST_P(Streaming, ImportStoresOnceOrSaysWhyNot)
{
    const StreamingCase &c = GetParam();
    c.stage(*server);

    const QString error = errorOf([&] { backend().importArticle(Article, QStringLiteral("de.ziel"), true, false); });

    EXPECT_EQ(error, QString::fromUtf8(withIds(c.error)));
    // These two come from the lookup connection: the target is checked before the store connection
    // is opened.
    QByteArrayList expected{"MODE READER", "LIST ACTIVE de.ziel"};
    for (const QByteArray &command : c.transit)
        expected.append(withIds(command));
    EXPECT_EQ(newCommands(), expected);
    EXPECT_EQ(server->group("de.ziel").articles.size(), c.stored);
}

// Carries the ID of attempt 0, so the server treats the article as known from the start. Which
// group holds it decides whether the import is already done.
const QByteArray HeldCopy = "Newsgroups: de.ziel\r\nMessage-ID: %0\r\n\r\nx\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Streaming,
    ::testing::Values(
        StreamingCase{"offered", [](FakeNntpServer &s) { s.offerStreaming(); }, {"MODE STREAM", "TAKETHIS %0", "HEAD %0"}, 1, ""},
        StreamingCase{"notOffered", [](FakeNntpServer &) {}, {"MODE STREAM", "IHAVE %0", "HEAD %0"}, 1, ""},
        StreamingCase{"unknownMode",
                      [](FakeNntpServer &s) {
                          s.offerStreaming();
                          // The server could stream but refuses the mode once. Any such refusal
                          // means that the import goes by IHAVE, not that it fails.
                          s.refuseNext("MODE STREAM", "501 Unknown MODE variant");
                      },
                      {"MODE STREAM", "IHAVE %0", "HEAD %0"}, 1, ""},
        StreamingCase{"heldInTarget",
                      [](FakeNntpServer &s) {
                          s.offerStreaming();
                          // TAKETHIS hears 439, which does not say why. IHAVE then reports the ID
                          // as known, HEAD finds the copy, and GROUP with STAT 1 confirms it in
                          // de.ziel, so nothing more is stored.
                          s.addArticle("de.ziel", withIds(HeldCopy));
                      },
                      {"MODE STREAM", "TAKETHIS %0", "IHAVE %0", "HEAD %0", "GROUP de.ziel", "STAT 1"}, 1, ""},
        StreamingCase{"heldElsewhere",
                      [](FakeNntpServer &s) {
                          s.offerStreaming();
                          // The ID is known, but HEAD shows no place in de.ziel. The second MODE
                          // READER and HEAD are the repeated look on a new connection; after it
                          // the article goes out under attempt 1.
                          s.addArticle("junk", withIds(HeldCopy));
                      },
                      // "Not held" counts only from a connection opened since the store.
                      {"MODE STREAM", "TAKETHIS %0", "IHAVE %0", "HEAD %0", "MODE READER", "HEAD %0", "IHAVE %1",
                       "HEAD %1"},
                      1, ""},
        StreamingCase{"refusedByIhaveAfter439",
                      [](FakeNntpServer &s) {
                          s.offerStreaming();
                          // The staged 439 leaves the ID unremembered, so IHAVE is let through to
                          // the article and hears the real reason, 437. TAKETHIS with the staged
                          // answer does not use up the refusal below.
                          s.refuseNext("TAKETHIS", withIds("439 %0"));
                          s.refuseNextArticle("437 Article posted too far in the past");
                      },
                      {"MODE STREAM", "TAKETHIS %0", "IHAVE %0"}, 0,
                      "Der Newsserver lehnt IHAVE %0 (Artikel für de.ziel) ab: 437 Article posted too far in the "
                      "past. In inn.conf artcutoff: 0 setzen, damit alte Artikel angenommen werden."},
        // As INN does: the refused ID is remembered, IHAVE then hears 435.
        // The further ID goes by IHAVE, whose refusal has words.
        StreamingCase{"refusedAndRemembered",
                      [](FakeNntpServer &s) {
                          s.offerStreaming();
                          // The count is large enough to refuse every try of this import. TAKETHIS
                          // uses up the first refusal and makes the server remember attempt 0;
                          // IHAVE with attempt 1 gets the next one, and its words end up in the
                          // error.
                          s.refuseNextArticle("437 Too old", 1000);
                      },
                      {"MODE STREAM", "TAKETHIS %0", "IHAVE %0", "HEAD %0", "MODE READER", "HEAD %0", "IHAVE %1"},
                      0, "Der Newsserver lehnt IHAVE %1 (Artikel für de.ziel) ab: 437 Too old. In inn.conf artcutoff: "
                      "0 setzen, damit alte Artikel angenommen werden."},
        StreamingCase{"unexpectedBelow400",
                      [](FakeNntpServer &s) {
                          s.offerStreaming();
                          // 235 is the success code of IHAVE. TAKETHIS answers 239, so 235 must
                          // not count as stored.
                          s.refuseNext("TAKETHIS", "235 what");
                      },
                      {"MODE STREAM", "TAKETHIS %0"}, 0,
                      "Der Newsserver lehnt TAKETHIS %0 (Artikel für de.ziel) ab: 235 what"},
        StreamingCase{"unexpectedError",
                      [](FakeNntpServer &s) {
                          s.offerStreaming();
                          // Unlike 439, this answer is not about the article, so no IHAVE follows
                          // and the import fails at once.
                          s.refuseNext("TAKETHIS", "501 Syntax error");
                      },
                      {"MODE STREAM", "TAKETHIS %0"}, 0,
                      "Der Newsserver lehnt TAKETHIS %0 (Artikel für de.ziel) ab: 501 Syntax error"}),
    [](const auto &info) { return std::string(info.param.name); });

// The article went out with TAKETHIS, but may have been read as commands:
// the next import starts on a new connection that asks for streaming again.
TEST_F(Backend, UnexpectedAnswerToTakethisDropsTheConnection)
{
    server->addGroup("de.ziel");
    server->offerStreaming();
    server->refuseNext("TAKETHIS", "501 Syntax error");
    EXPECT_FALSE(errorOf([&] { backend().importArticle(Article, QStringLiteral("de.ziel"), true, false); }).isEmpty());

    backend().importArticle(Article, QStringLiteral("de.ziel"), true, false);

    EXPECT_EQ(server->group("de.ziel").articles.size(), 1);
    // Connection 1 is for lookups, connection 2 got the unexpected answer, and connection 3
    // replaced it.
    EXPECT_EQ(server->connectionsAccepted(), 3);
    const QByteArrayList commands = server->commands();
    // The staged answer neither stored the article nor recorded its ID, so the second import
    // succeeds under attempt 0. The HEAD on connection 1 shows that the lookup connection was
    // kept.
    EXPECT_EQ(commands.mid(commands.size() - 3),
              (QByteArrayList{"3 MODE STREAM", "3 TAKETHIS " + streamedId(0), "1 HEAD " + streamedId(0)}));
}

// The server took the article but the connection broke before its answer:
// on the new connection TAKETHIS hears 439, and the lookup finds the copy.
TEST_F(Backend, ArticleTakenBeforeTheConnectionBrokeIsStoredOnce)
{
    server->addGroup("de.ziel");
    server->offerStreaming();
    // This import opens both connections and has the target checked, so that the log below
    // contains only the traffic of the second one. It also takes number 1, which is why the later
    // check is STAT 2.
    backend().importArticle("Subject: a\r\nMessage-ID: <a@x>\r\n\r\na\r\n", QStringLiteral("de.ziel"), true, false);
    newCommands();
    server->dropAfterNextArticle();

    backend().importArticle(Article, QStringLiteral("de.ziel"), true, false);

    EXPECT_EQ(server->group("de.ziel").articles.size(), 2);
    EXPECT_EQ(server->connectionsAccepted(), 3);
    const QByteArray id = streamedId(0);
    // The first TAKETHIS stored the article but got no answer. Its repeat on the new connection
    // hears 439, IHAVE says that the ID is known, and HEAD, GROUP and STAT 2 find the copy, so no
    // further ID is used.
    EXPECT_EQ(newCommands(), (QByteArrayList{"TAKETHIS " + id, "MODE STREAM", "TAKETHIS " + id, "IHAVE " + id,
                                             "HEAD " + id, "GROUP de.ziel", "STAT 2"}));
}
} // namespace

namespace {
struct MarksCase
{
    const char *name;
    // A whole answer to GROUP: the code 211, the estimated count, the low mark, the high mark and
    // the name.
    const char *answer;
};

std::ostream &operator<<(std::ostream &os, const MarksCase &c)
{
    return os << c.name;
}

class ImpossibleMarks : public Backend, public ::testing::WithParamInterface<MarksCase>
{
};

// Numbers no server may send (RFC 3977, 6.1.1.2) are the server's fault,
// named as such, on every call that asks for them.
TEST_P(ImpossibleMarks, AreAnErrorThatQuotesTheAnswer)
{
    const QByteArray answer = GetParam().answer;
    server->addGroup("de.x");
    const QString expected = QStringLiteral("Unmögliche Artikelnummern in der Antwort des Newsservers auf GROUP de.x: ")
                             + QString::fromLatin1(answer);

    server->refuseNext("GROUP", answer);
    EXPECT_TRUE(errorOf([&] { backend().openGroup(QStringLiteral("de.x")); }).startsWith(expected));
    // Nothing is staged for this call, so it gets the server's true marks and gives a valid handle
    // for the two checks that follow.
    const qint32 handle = backend().openGroup(QStringLiteral("de.x"));
    server->refuseNext("GROUP", answer);
    EXPECT_TRUE(errorOf([&] { backend().lowestNumber(handle); }).startsWith(expected));
    server->refuseNext("GROUP", answer);
    EXPECT_TRUE(errorOf([&] { backend().highestNumber(handle); }).startsWith(expected));
}

// "reversed" has a low mark of 9 above a high of 3 though it claims 5 articles. "reversedEmpty"
// claims none, but an empty group may have its high mark only one below the low. "emptyWithCount"
// has the marks of an empty group, 5 and 4, with a count of 3.
INSTANTIATE_TEST_SUITE_P(Answers, ImpossibleMarks,
                         ::testing::Values(MarksCase{"negativeEmpty", "211 0 -3 -1 de.x"},
                                           MarksCase{"negativeLow", "211 5 -2 3 de.x"},
                                           MarksCase{"negativeCount", "211 -1 1 3 de.x"},
                                           MarksCase{"reversed", "211 5 9 3 de.x"},
                                           MarksCase{"reversedEmpty", "211 0 9 3 de.x"},
                                           MarksCase{"emptyWithCount", "211 3 5 4 de.x"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The three forms of an empty group that a server may send, and a full one.
TEST_F(Backend, PossibleMarksPassAsTheServerSendsThem)
{
    server->addGroup("de.x");
    const qint32 handle = backend().openGroup(QStringLiteral("de.x"));
    // In order: high one below low, all zeros, a count of 0 with an ordinary range, and a full
    // group up to 2147483647, the largest number that RFC 3977 allows and that a qint32 can hold.
    for (const auto &[answer, low, high] : {std::tuple{"211 0 5 4 de.x", 5, 4}, std::tuple{"211 0 0 0 de.x", 0, 0},
                                            std::tuple{"211 0 3 7 de.x", 3, 7},
                                            std::tuple{"211 7 1 2147483647 de.x", 1, 2147483647}}) {
        // A staged answer serves one command, and each mark sends a GROUP of its own, so it is
        // staged twice per round.
        server->refuseNext("GROUP", answer);
        EXPECT_EQ(backend().lowestNumber(handle), low) << answer;
        server->refuseNext("GROUP", answer);
        EXPECT_EQ(backend().highestNumber(handle), high) << answer;
    }
}

// The target turned to "j" after the pass checked it: the server takes the
// article but files it in junk. The import fails, naming the flag; once
// it is changed back, the article comes under a further ID.
TEST_F(Backend, ArticleFiledInJunkIsAnErrorAndComesAfterTheFix)
{
    server->addGroup("de.ziel");
    server->offerStreaming();
    backend().importArticle("Subject: a\r\nMessage-ID: <a@x>\r\n\r\na\r\n", QStringLiteral("de.ziel"), true, false);
    // The import before has had the target checked and found in order, so the next one goes ahead
    // without seeing the new flag.
    server->setFlag("de.ziel", "j");

    // A 239 alone is not enough: the look after the store does not find the article in de.ziel.
    // The error then names the flag as it is now, not as it was at the check.
    EXPECT_EQ(errorOf([&] { backend().importArticle(Article, QStringLiteral("de.ziel"), true, false); }),
              QStringLiteral("Der Newsserver hat den Artikel angenommen, aber nicht in de.ziel abgelegt. Die Zielgruppe "
                             "de.ziel legt Artikel in junk ab statt in sich (Kennzeichen j). Ändern mit: ctlinnd "
                             "changegroup de.ziel y"));
    EXPECT_EQ(server->group("junk").articles.size(), 1);

    server->setFlag("de.ziel", "y");
    // Starts a new pass, in which the next import checks the target again and finds it open.
    backend().groupCount();
    backend().importArticle(Article, QStringLiteral("de.ziel"), true, false);
    const FakeNntpServer::Group target = server->group("de.ziel");
    ASSERT_EQ(target.articles.size(), 2);
    // Attempt 0 is still held by the copy in junk, so the article comes under attempt 1. Its
    // number is 2 because <a@x> took 1.
    EXPECT_TRUE(target.articles.value(2).contains("Message-ID: " + streamedId(1) + "\r\n"));
}

// A target removed and made anew keeps, on timehash storage, its old
// copies findable by ID, with Xref fields naming numbers the group has
// no more, or holds other articles under: neither counts as held.
TEST_F(Backend, CopiesOfARemovedTargetDoNotCountForTheNewOne)
{
    server->addGroup("de.ziel");
    const QByteArrayList texts = {"Subject: a\r\nMessage-ID: <a@x>\r\n\r\na\r\n",
                                  "Subject: b\r\nMessage-ID: <b@x>\r\n\r\nb\r\n"};
    for (const QByteArray &text : texts)
        backend().importArticle(text, QStringLiteral("de.ziel"), true, false);
    // Numbering starts again at 1, while HEAD still finds the old copies, a with de.ziel:1 and b
    // with de.ziel:2 in Xref. A lookup that trusted Xref alone would take both for present and
    // store nothing.
    server->recreateGroup("de.ziel");

    // b's old number 2 is beyond the new range; a's old number 1 then
    // holds b's new copy.
    backend().importArticle(texts[1], QStringLiteral("de.ziel"), true, false);
    backend().importArticle(texts[0], QStringLiteral("de.ziel"), true, false);

    const FakeNntpServer::Group target = server->group("de.ziel");
    ASSERT_EQ(target.articles.size(), 2);
    // The bodies are compared rather than the IDs, since both articles had to take further IDs. b
    // comes first because it was imported first.
    EXPECT_TRUE(target.articles.value(1).endsWith("\r\nb\r\n"));
    EXPECT_TRUE(target.articles.value(2).endsWith("\r\na\r\n"));
}
} // namespace
