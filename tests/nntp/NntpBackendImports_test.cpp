// Imports streamed ahead of their answers (NntpBackend::beginImport and
// importAnswered), against the fake server.
#include "BackendTest.h"

#include "ImportText.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {
const QString Target = QStringLiteral("de.ziel");

QByteArray sourceText(int n)
{
    return "Subject: " + QByteArray::number(n) + "\r\nMessage-ID: <" + QByteArray::number(n) + "@quelle>\r\n\r\nText "
           + QByteArray::number(n) + "\r\n";
}

QByteArray idOf(int n, int attempt = 0)
{
    return derivedMessageId(Target, "<" + QByteArray::number(n) + "@quelle>", attempt);
}

QByteArray subjectOf(const QByteArray &article)
{
    const qsizetype at = article.indexOf("Subject: ") + 9;
    return article.mid(at, article.indexOf('\r', at) - at);
}

struct WindowCase
{
    const char *name;
    // Before the window: the server, and the backend for what it must know.
    std::function<void(FakeNntpServer &, NntpBackend &)> before;
    QByteArrayList targetAfter; // the subjects, in the order the server stored them
    QList<const char *> answers; // per import: empty when stored, else part of its error
};

void PrintTo(const WindowCase &windowCase, std::ostream *out)
{
    *out << windowCase.name;
}

class Streamed : public Backend
{
protected:
    Streamed()
    {
        server->addGroup(Target.toUtf8());
        server->offerStreaming();
        settings.callTimeoutMs = 2'000;
    }

    // Begins imports 1 to count, then asks for their answers in order, as
    // a session does.
    QStringList importWindow(int count)
    {
        for (int n = 1; n <= count; ++n) {
            backend().startCall();
            backend().beginImport(sourceText(n), Target, true, false);
        }
        QStringList answers;
        for (int n = 1; n <= count; ++n)
            answers.append(errorOf([&] {
                while (!backend().importAnswered(QDeadlineTimer(10))) {
                }
            }));
        return answers;
    }

    QByteArrayList targetSubjects() const
    {
        const FakeNntpServer::Group target = server->group(Target.toUtf8());
        QByteArrayList subjects;
        for (qint32 number = target.low; number <= target.high; ++number)
            if (target.articles.contains(number))
                subjects.append(subjectOf(target.articles.value(number)));
        return subjects;
    }
};

class Window : public Streamed, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(Window, EachImportIsAnsweredAsOneAloneWouldBeAndTheOthersKeepTheirOrder)
{
    GetParam().before(*server, backend());

    const QStringList answers = importWindow(4);

    ASSERT_EQ(answers.size(), GetParam().answers.size());
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QString expected = QString::fromUtf8(GetParam().answers[i]);
        if (expected.isEmpty())
            EXPECT_EQ(answers[i], QString()) << i + 1;
        else
            EXPECT_TRUE(answers[i].contains(expected)) << i + 1 << ": " << qPrintable(answers[i]);
    }
    EXPECT_EQ(targetSubjects(), GetParam().targetAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Window,
    ::testing::Values(
        WindowCase{"allTaken", [](FakeNntpServer &, NntpBackend &) {}, {"1", "2", "3", "4"}, {"", "", "", ""}},
        // The target holds the second already: 439, IHAVE 435, found.
        WindowCase{"duplicateInTheMiddle",
                   [](FakeNntpServer &, NntpBackend &b) { b.importArticle(sourceText(2), Target, true, false); },
                   {"2", "1", "3", "4"},
                   {"", "", "", ""}},
        // The server remembers the second's ID but lacks the article: it
        // goes under its further ID after those sent behind it.
        WindowCase{"knownIdInTheMiddle",
                   [](FakeNntpServer &s, NntpBackend &b) {
                       b.importArticle(sourceText(2), Target, true, false);
                       s.removeArticle(Target.toUtf8(), 1);
                   },
                   {"1", "3", "4", "2"},
                   {"", "", "", ""}},
        // The server ends the session at the second: it and the rest go
        // on a new connection, in their order.
        WindowCase{"sessionEndedInTheMiddle",
                   [](FakeNntpServer &s, NntpBackend &) { s.refuseNext("TAKETHIS " + idOf(2), "400 Shutting down"); },
                   {"1", "2", "3", "4"},
                   {"", "", "", ""}},
        // The first was stored, but its answer never came: found again on
        // the new connection, the rest stored after it.
        WindowCase{"droppedAfterTheFirst", [](FakeNntpServer &s, NntpBackend &) { s.dropAfterNextArticle(); },
                   {"1", "2", "3", "4"},
                   {"", "", "", ""}},
        // Taken, but filed elsewhere (the target's flag changed after its
        // check): no import counts as stored.
        WindowCase{"filedElsewhere",
                   [](FakeNntpServer &s, NntpBackend &b) {
                       b.importArticle(sourceText(9), Target, true, false);
                       s.setFlag(Target.toUtf8(), "j");
                   },
                   {"9"},
                   {"nicht in de.ziel abgelegt", "nicht in de.ziel abgelegt", "nicht in de.ziel abgelegt",
                    "nicht in de.ziel abgelegt"}},
        // An answer that makes no sense fails that import alone.
        WindowCase{"unexpectedAnswerInTheMiddle",
                   [](FakeNntpServer &s, NntpBackend &) { s.refuseNext("TAKETHIS " + idOf(2), "501 Syntax error"); },
                   {"1", "3", "4"},
                   {"", "ab: 501 Syntax error", "", ""}}),
    [](const auto &info) { return std::string(info.param.name); });

// Every article of a window is on its way before the first answer is read.
TEST_F(Streamed, ArticlesGoOutBeforeTheirAnswersAreRead)
{
    for (int n = 1; n <= 4; ++n) {
        backend().startCall();
        backend().beginImport(sourceText(n), Target, true, false);
    }

    ASSERT_TRUE(server->waitForCommand("TAKETHIS " + idOf(4)));
    const QByteArrayList commands = newCommands();
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const QByteArray &c) { return c.startsWith("TAKETHIS"); }),
              4);
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(backend().importAnswered(QDeadlineTimer(QDeadlineTimer::Forever))) << n;
    EXPECT_EQ(targetSubjects(), (QByteArrayList{"1", "2", "3", "4"}));
}

// The look that the target holds an article goes out as soon as its 239
// is read, for every answer that has come, not one look per import asked.
TEST_F(Streamed, LooksGoOutForEveryArticleTakenBeforeTheFirstImportIsAnswered)
{
    for (int n = 1; n <= 4; ++n) {
        backend().startCall();
        backend().beginImport(sourceText(n), Target, true, false);
    }
    ASSERT_TRUE(server->waitForCommand("TAKETHIS " + idOf(4)));
    // The server's four answers are on their way back.
    QThread::msleep(300);

    ASSERT_TRUE(backend().importAnswered(QDeadlineTimer(QDeadlineTimer::Forever)));
    EXPECT_TRUE(server->waitForCommand("HEAD " + idOf(4), 2'000));
    for (int n = 2; n <= 4; ++n)
        EXPECT_TRUE(backend().importAnswered(QDeadlineTimer(QDeadlineTimer::Forever))) << n;
    EXPECT_EQ(targetSubjects(), (QByteArrayList{"1", "2", "3", "4"}));
}

// The look that the target holds an article never comes: the import fails
// with the message of a stalled HEAD, as it would alone.
TEST_F(Streamed, StalledLookFailsItsImportAsALookAloneWould)
{
    server->faultNext("HEAD " + idOf(1), {FakeNntpServer::Fault::Kind::Stall, {}});

    const QStringList answers = importWindow(1);

    EXPECT_TRUE(
        answers[0].contains(QStringLiteral("hat bei HEAD %1 nicht rechtzeitig").arg(QString::fromLatin1(idOf(1)))))
        << qPrintable(answers[0]);
}

// A server that stops answering in the middle of the window: the import it
// stalls on fails with the message of a stalled store, and no article is
// stored twice.
TEST_F(Streamed, StalledAnswerFailsItsImportAsAStoreAloneWould)
{
    server->faultNext("TAKETHIS " + idOf(2), {FakeNntpServer::Fault::Kind::Stall, {}});

    const QStringList answers = importWindow(4);

    EXPECT_EQ(answers[0], QString());
    EXPECT_TRUE(answers[1].contains(QStringLiteral("hat bei TAKETHIS %1 (").arg(QString::fromLatin1(idOf(2)))))
        << qPrintable(answers[1]);
    EXPECT_TRUE(answers[1].contains(QStringLiteral("nicht rechtzeitig geantwortet"))) << qPrintable(answers[1]);
    const QByteArrayList stored = targetSubjects();
    EXPECT_EQ(stored.value(0), "1");
    EXPECT_EQ(QSet<QByteArray>(stored.begin(), stored.end()).size(), stored.size());
}
} // namespace
