#include "ArticleReadAhead.h"
#include "BackendTest.h"

#include <QDeadlineTimer>
#include <QThread>

#include <optional>
#include <tuple>

namespace {
QByteArray textOf(qint32 number)
{
    const QByteArray n = QByteArray::number(number);
    return "Subject: " + n + "\r\nMessage-ID: <" + n + "@x>\r\n\r\nText " + n + "\r\n";
}

QByteArray articleCommand(qint32 number)
{
    return "ARTICLE " + QByteArray::number(number);
}

class ReadAhead : public Backend
{
public:
    // As the bus asks: each call with its own deadline. With takesReady,
    // as a caller's session does: between calls the backend is asked for
    // the article it holds ready, and a call for that one gets it.
    QByteArray ask(qint32 handle, qint32 number)
    {
        if (takesReady) {
            const std::optional<ReadyArticle> ready = backend().readyArticle();
            if (ready && ready->handle == handle && ready->number == number) {
                backend().readyArticleGiven();
                return ready->text;
            }
        }
        backend().startCall();
        return backend().articleText(handle, number);
    }

    // Once the answer read ahead has wholly come.
    std::optional<ReadyArticle> waitForReady()
    {
        const QDeadlineTimer deadline(30'000);
        std::optional<ReadyArticle> ready;
        while (!(ready = backend().readyArticle()) && !deadline.hasExpired())
            QThread::msleep(1);
        return ready;
    }

    bool takesReady = false;

protected:
    qint32 fill(qint32 count)
    {
        server->addGroup("de.test");
        server->addGroup("de.ziel");
        for (qint32 n = 1; n <= count; ++n)
            server->addArticle("de.test", textOf(n));
        return backend().openGroup(QStringLiteral("de.test"));
    }

    void askUpTo(qint32 handle, qint32 last)
    {
        for (qint32 n = 1; n <= last; ++n)
            ASSERT_EQ(ask(handle, n), textOf(n)) << n;
    }

    // Waits until the server has the command for this article.
    bool sentAhead(qint32 number) const { return server->waitForCommand(articleCommand(number)); }

    // The ARTICLE commands the server got, in their order, connections
    // numbered.
    QByteArrayList articleCommands() const
    {
        QByteArrayList articles;
        for (const QByteArray &command : server->commands())
            if (command.contains(" ARTICLE "))
                articles.append(command);
        return articles;
    }

    qint32 highestSent() const
    {
        qint32 highest = 0;
        for (const QByteArray &command : articleCommands())
            highest = qMax(highest, command.mid(command.lastIndexOf(' ') + 1).toInt());
        return highest;
    }
};

// While the caller handles one article, the next ones are on their way:
// never more than Count beyond the one asked, never beyond the high water
// mark, each number once.
TEST_F(ReadAhead, NextArticlesReachTheServerBeforeTheCallerAsksForThem)
{
    const qint32 last = 40;
    const qint32 handle = fill(last);
    QByteArrayList expected;
    for (qint32 n = 1; n <= last; ++n) {
        // The window grows by one with each article asked.
        if (n >= 3) {
            ASSERT_TRUE(sentAhead(qMin(last, n - 1 + qMin(n - 2, ArticleReadAhead::Count)))) << n;
        }
        EXPECT_LE(highestSent(), n - 1 + ArticleReadAhead::Count) << n;
        EXPECT_EQ(ask(handle, n), textOf(n));
        expected.append("1 " + articleCommand(n));
    }
    EXPECT_EQ(articleCommands(), expected);
    EXPECT_EQ(server->connectionsAccepted(), 1);
}

struct Fault
{
    const char *name;
    std::function<void(FakeNntpServer &)> stage; // for ARTICLE 6
    const char *error;                           // of asking for 6; %1 the port
    QByteArray text;                             // of 6, where no error
};

std::ostream &operator<<(std::ostream &os, const Fault &fault)
{
    return os << fault.name;
}

// With the ready article taken between calls or not.
class FaultAhead : public ReadAhead, public ::testing::WithParamInterface<std::tuple<Fault, bool>>
{
protected:
    FaultAhead() { takesReady = std::get<1>(GetParam()); }
    static const Fault &fault() { return std::get<0>(GetParam()); }
};

// An answer read ahead means what it means today when its number is asked,
// within that call's deadline, and its fault harms neither the articles
// before it nor those after it.
TEST_P(FaultAhead, IsTheErrorOfTheCallThatAsksForItsNumber)
{
    settings.callTimeoutMs = 1000;
    const qint32 handle = fill(12);
    fault().stage(*server);
    askUpTo(handle, 4);
    ASSERT_TRUE(sentAhead(6));
    EXPECT_EQ(ask(handle, 5), textOf(5));

    QByteArray text;
    const QString error = errorOf([&] { text = ask(handle, 6); });

    EXPECT_EQ(error, QString::fromUtf8(fault().error).replace(QStringLiteral("%1"), QString::number(settings.port)));
    EXPECT_EQ(text, fault().text);
    for (qint32 n = 7; n <= 12; ++n)
        EXPECT_EQ(ask(handle, n), textOf(n));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultAhead,
    ::testing::Combine(::testing::Values(
        Fault{"stall",
              [](FakeNntpServer &s) { s.faultNext("ARTICLE 6", {FakeNntpServer::Fault::Kind::Stall, {}}); },
              "Der Newsserver 127.0.0.1:%1 hat bei ARTICLE 6 in de.test nicht rechtzeitig geantwortet (Frist je "
              "Aufruf: 1 s, Schlüssel timeout in der Konfiguration der Brücke); die Verbindung ist getrennt",
              {}},
        // The status line comes, the article never ends.
        Fault{"trickle",
              [](FakeNntpServer &s) {
                  s.faultNext("ARTICLE 6",
                              {FakeNntpServer::Fault::Kind::Trickle, "220 6 <6@x> article\r\nSubject: 6\r\n", 1});
              },
              "Der Newsserver 127.0.0.1:%1 hat bei ARTICLE 6 in de.test nicht rechtzeitig geantwortet (Frist je "
              "Aufruf: 1 s, Schlüssel timeout in der Konfiguration der Brücke); die Verbindung ist getrennt",
              {}},
        Fault{"drop", [](FakeNntpServer &s) { s.faultNext("ARTICLE 6", {FakeNntpServer::Fault::Kind::Drop, {}}); },
              "", textOf(6)},
        Fault{"refusal", [](FakeNntpServer &s) { s.refuseNext("ARTICLE 6", "502 Permission denied"); },
              "Der Newsserver lehnt ARTICLE 6 in de.test ab: 502 Permission denied. Der Server muss dem Rechner der "
              "Brücke den Zugang erlauben (INN: readers.conf).",
              {}},
        Fault{"answerWithData",
              [](FakeNntpServer &s) { s.refuseNext("ARTICLE 6", "221 6 <6@x> head\r\nSubject: 6\r\n."); },
              "Der Newsserver lehnt ARTICLE 6 in de.test ab: 221 6 <6@x> head", {}},
        Fault{"garbage", [](FakeNntpServer &s) { s.refuseNext("ARTICLE 6", "kaputt"); },
              "Unverständliche Antwort des Newsservers auf ARTICLE 6 in de.test: kaputt", {}},
        Fault{"gap", [](FakeNntpServer &s) { s.removeArticle("de.test", 6); }, "", {}}),
        ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_takingReady" : "");
    });

// An answer read ahead that has wholly come is ready between calls, byte
// for byte as its call would get it; taken or not, each number goes to the
// server once, on one connection.
TEST_F(ReadAhead, ArticleThatHasComeIsReadyAsItsCallWouldGetIt)
{
    server->addGroup("de.test");
    const auto text = [](qint32 n) {
        return textOf(n) + QByteArrayLiteral(".\r\n..Punkt\r\n\xff\x00\xe4\r\n") + QByteArray(n * 300, 'a') + "\r\n";
    };
    const qint32 last = 12;
    for (qint32 n = 1; n <= last; ++n)
        server->addArticle("de.test", text(n));
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    ASSERT_EQ(ask(handle, 1), text(1));
    ASSERT_EQ(ask(handle, 2), text(2));

    const std::optional<ReadyArticle> ready = waitForReady();

    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->handle, handle);
    EXPECT_EQ(ready->number, 3);
    EXPECT_EQ(ready->text, text(3));
    // Not given: the call for it still gets it, without asking again.
    EXPECT_EQ(ask(handle, 3), text(3));
    takesReady = true;
    for (qint32 n = 4; n <= last; ++n) {
        ASSERT_TRUE(waitForReady()) << n;
        ASSERT_EQ(ask(handle, n), text(n)) << n;
    }
    QByteArrayList expected;
    for (qint32 n = 1; n <= last; ++n)
        expected.append("1 " + articleCommand(n));
    EXPECT_EQ(articleCommands(), expected);
    EXPECT_EQ(server->connectionsAccepted(), 1);
}

// A server that breaks off whenever one article is asked for: the articles
// before it still come, and the error is that article's, as today.
TEST_F(ReadAhead, ConnectionDroppedAtEveryAskForOneArticleCostsOnlyThatOne)
{
    const qint32 handle = fill(8);
    server->faultNext("ARTICLE 6", {FakeNntpServer::Fault::Kind::Drop, {}, 0, true});
    askUpTo(handle, 4);
    ASSERT_TRUE(sentAhead(6));
    EXPECT_EQ(ask(handle, 5), textOf(5));

    const QString error = errorOf([&] { ask(handle, 6); });

    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Verbindung zum Newsserver 127.0.0.1:%1 bei ARTICLE 6 in de.test verloren").arg(settings.port)))
        << qPrintable(error);
}

// Too large for the bus: refused with its size as today, read to its end
// without taking the answers after it.
TEST_F(ReadAhead, ArticleBeyondTheBusLimitIsRefusedAndTheNextOnesStayInStep)
{
    server->addGroup("de.test");
    const QByteArray big = "Subject: gross\r\n\r\n" + QByteArray(1022, 'z').append("\r\n").repeated(64 * 1024);
    for (qint32 n = 1; n <= 8; ++n)
        server->addArticle("de.test", n == 6 ? big : textOf(n));
    const qint32 handle = backend().openGroup(QStringLiteral("de.test"));
    askUpTo(handle, 5);
    ASSERT_TRUE(sentAhead(8));

    EXPECT_EQ(errorOf([&] { ask(handle, 6); }),
              QStringLiteral("Der Artikel 6 in de.test hat %1 Bytes; über den Sitzungsbus gehen höchstens 67108863 "
                             "Bytes je Artikel. Er wird nicht kopiert")
                  .arg(big.size()));
    EXPECT_EQ(ask(handle, 7), textOf(7));
    EXPECT_EQ(ask(handle, 8), textOf(8));
    EXPECT_EQ(server->connectionsAccepted(), 1);
}

struct Interruption
{
    const char *name;
    // Does something else than asking for article 5 next; may open the group anew.
    std::function<void(ReadAhead &, NntpBackend &, FakeNntpServer &, qint32 &handle)> run;
    std::function<void(NntpBackend &)> prepare = [](NntpBackend &) {}; // before the first article
};

std::ostream &operator<<(std::ostream &os, const Interruption &interruption)
{
    return os << interruption.name;
}

class Interrupted : public ReadAhead, public ::testing::WithParamInterface<Interruption>
{
};

// Another command while answers are on their way gets its own answer, and
// the articles after it are the right ones.
TEST_P(Interrupted, AnswersOnTheirWayAreNeverTakenForAnotherCommands)
{
    qint32 handle = fill(10);
    GetParam().prepare(backend());
    askUpTo(handle, 4);
    ASSERT_TRUE(sentAhead(7));

    GetParam().run(*this, backend(), *server, handle);

    for (qint32 n = 5; n <= 10; ++n)
        EXPECT_EQ(ask(handle, n), textOf(n));
}

INSTANTIATE_TEST_SUITE_P(Commands, Interrupted,
                         ::testing::
                             Values(
                                 Interruption{"otherNumber",
                                              [](ReadAhead &t, NntpBackend &, FakeNntpServer &, qint32 &handle) {
                                                  EXPECT_EQ(t.ask(handle, 2), textOf(2));
                                              }},
                                 Interruption{"group",
                                              [](ReadAhead &, NntpBackend &b, FakeNntpServer &s, qint32 &handle) {
                                                  s.addArticle("de.test", textOf(11));
                                                  EXPECT_EQ(b.highestNumber(handle), 11);
                                              }},
                                 Interruption{"otherGroup",
                                              [](ReadAhead &, NntpBackend &b, FakeNntpServer &s, qint32 &) {
                                                  s.addArticle("de.ziel", "Subject: z\r\n\r\nz\r\n");
                                                  EXPECT_EQ(b.articleText(b.openGroup(QStringLiteral("de.ziel")), 1),
                                                            "Subject: z\r\n\r\nz\r\n");
                                              }},
                                 Interruption{"groupFiling",
                                              [](ReadAhead &, NntpBackend &b, FakeNntpServer &s, qint32 &) {
                                                  b.importArticle(textOf(1), QStringLiteral("de.ziel"), false, false);
                                                  EXPECT_EQ(s.group("de.ziel").articles.size(), 1);
                                              }},
                                 Interruption{"lookupOfAKnownId",
                                              [](ReadAhead &, NntpBackend &b, FakeNntpServer &s, qint32 &) {
                                                  b.importArticle(textOf(1), QStringLiteral("de.ziel"), false, false);
                                                  EXPECT_EQ(s.group("de.ziel").articles.size(), 1);
                                              },
                                              [](NntpBackend &b) {
                                                  b.importArticle(textOf(1), QStringLiteral("de.ziel"), false, false);
                                              }},
                                 Interruption{"count", [](ReadAhead &, NntpBackend &b, FakeNntpServer &,
                                                          qint32 &) { EXPECT_EQ(b.groupCount(), 2); }},
                                 Interruption{"closeAndOpen",
                                              [](ReadAhead &, NntpBackend &b, FakeNntpServer &, qint32 &handle) {
                                                  b.closeGroup(handle);
                                                  handle = b.openGroup(QStringLiteral("de.test"));
                                              }},
                                 Interruption{"cutByTheServer", [](ReadAhead &, NntpBackend &, FakeNntpServer &s,
                                                                   qint32 &) { s.cutConnections(); }}),
                         [](const auto &info) { return std::string(info.param.name); });

// POST on the reader connection after every article: nothing is read ahead
// that the next POST would throw away, and the connection stays.
TEST_F(ReadAhead, CallerThatPostsEachArticleReadsEachOnceOnOneConnection)
{
    settings.store = NntpSettings::Store::Post;
    const qint32 handle = fill(12);
    QByteArrayList expected;
    for (qint32 n = 1; n <= 12; ++n) {
        const QByteArray text = ask(handle, n);
        ASSERT_EQ(text, textOf(n));
        backend().importArticle(text, QStringLiteral("de.ziel"), true, false);
        expected.append("1 " + articleCommand(n));
    }
    EXPECT_EQ(articleCommands(), expected);
    EXPECT_EQ(server->group("de.ziel").articles.size(), 12);
    // The reader connection, and the lookup connection beside it.
    EXPECT_EQ(server->connectionsAccepted(), 2);
}
} // namespace
