// A caller's imports begun ahead of their answers (NewsBackend's import
// window), as the sessions of CallerSessions handle them.
#include "AppError.h"
#include "AppObject.h"
#include "BusThreadRegistration.h"
#include "CallerSessions.h"
#include "NewsBackend.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {
// What the backend was given and what the test lets it answer. Each
// answer the test confirms is also a byte on a pipe, as a news server's
// answer is data on a socket.
class Server
{
public:
    Server()
    {
        if (::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
            m_pipe[0] = m_pipe[1] = -1;
    }
    // Readable while a confirmed answer has not been taken.
    int answerSocket() const { return m_pipe[0]; }
    void begin(const QByteArray &text)
    {
        const std::lock_guard lock(m_mutex);
        m_begun.append(text);
    }
    // Waits until the test confirms one more answer or until ends.
    bool answer(QDeadlineTimer until)
    {
        std::unique_lock lock(m_mutex);
        const auto confirmed = [this] { return m_answered < m_confirmed; };
        if (until.isForever())
            m_changed.wait(lock, confirmed);
        else if (!m_changed.wait_until(lock, until.deadline<std::chrono::steady_clock>(), confirmed))
            return false;
        ++m_answered;
        char byte = 0;
        const ssize_t taken = ::read(m_pipe[0], &byte, 1);
        Q_UNUSED(taken);
        return true;
    }
    void confirm(int count)
    {
        const std::lock_guard lock(m_mutex);
        m_confirmed += count;
        m_changed.notify_all();
        const QByteArray bytes(count, 'a');
        const ssize_t written = ::write(m_pipe[1], bytes.constData(), size_t(count));
        Q_UNUSED(written);
    }
    QByteArrayList begun() const
    {
        const std::lock_guard lock(m_mutex);
        return m_begun;
    }
    void reset()
    {
        const std::lock_guard lock(m_mutex);
        m_begun.clear();
        m_confirmed = m_answered = 0;
        char bytes[256];
        while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {}
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArrayList m_begun;
    int m_confirmed = 0;
    int m_answered = 0;
    int m_pipe[2];
};
Server server;

// Takes at most three imports or 100 bytes of texts ahead. A text that
// starts with "refuse" fails when begun, one with "fail" in its answer.
// NewsArtNoMin answers how many imports were begun by then.
class WindowBackend : public NewsBackend
{
public:
    qint32 groupCount() override { return 0; }
    QString groupName(qint32) override { return {}; }
    qint32 openGroup(const QString &) override { return 1; }
    qint32 lowestNumber(qint32) override { return qint32(server.begun().size()); }
    qint32 highestNumber(qint32) override { return 0; }
    QByteArray articleText(qint32, qint32) override { return {}; }
    void importArticle(const QByteArray &, const QString &, bool, bool) override { fail(QStringLiteral("gewartet")); }
    void closeGroup(qint32) override {}

    ImportWindow importWindow() const override { return {3, 100}; }
    void beginImport(const QByteArray &text, const QString &, bool, bool) override
    {
        if (text.startsWith("refuse"))
            fail(QStringLiteral("abgelehnt: ") + QString::fromLatin1(text));
        server.begin(text);
        m_begun.append(text);
    }
    bool importAnswered(QDeadlineTimer until) override
    {
        if (!server.answer(until))
            return false;
        const QByteArray text = m_begun.takeFirst();
        if (text.startsWith("fail"))
            fail(QStringLiteral("nicht gespeichert: ") + QString::fromLatin1(text));
        return true;
    }
    // Only the pipe or a call wakes the session: no time runs out.
    AnswerWait answerWait() override { return {{server.answerSocket()}, QDeadlineTimer(QDeadlineTimer::Forever)}; }

private:
    QByteArrayList m_begun;
};

// Settles until nothing more happens on its own.
void settle()
{
    const QDeadlineTimer quiet(200);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class ImportWindow : public ::testing::Test
{
protected:
    ImportWindow()
    {
        server.reset();
        EXPECT_EQ(sessions.watchCallersOn(QDBusConnection::sessionBus()), QString());
        EXPECT_TRUE(served.isRegistered());
        // The caller's connection is there before the calls under test.
        const QDBusPendingCall first = send(QStringLiteral("NewsGrpCount"), {});
        EXPECT_TRUE(waitFor([&] { return first.isFinished(); }));
    }
    ~ImportWindow() override
    {
        server.confirm(1000);
        QDBusConnection::disconnectFromBus(CallerName);
    }

    static QDBusPendingCall send(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), AppPath, AppInterface, method);
        message.setArguments(arguments);
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, CallerName).asyncCall(message);
    }
    static QDBusPendingCall import(const QByteArray &text)
    {
        return send(QStringLiteral("NewsImport"), {text, QStringLiteral("de.ziel"), false, false});
    }
    static int finished(const QList<QDBusPendingCall> &calls)
    {
        return int(std::count_if(calls.begin(), calls.end(), [](const QDBusPendingCall &c) { return c.isFinished(); }));
    }

    static inline const QString CallerName = QStringLiteral("window");
    CallerSessions sessions{[] { return std::make_unique<WindowBackend>(); }};
    BusThreadRegistration served{QDBusConnection::sessionBus(), AppPath, sessions};
};

// The session goes on with the caller's next calls while imports await
// their answers, and each reply still leaves in its call's place.
TEST_F(ImportWindow, ImportsAreAnsweredOnlyOnceConfirmedAndRepliesKeepTheirOrder)
{
    const QList<QDBusPendingCall> calls = {import("eins"), import("zwei"), send(QStringLiteral("NewsArtNoMin"), {1})};
    ASSERT_TRUE(waitFor([] { return server.begun().size() == 2; }));
    settle();
    EXPECT_EQ(finished(calls), 0);

    server.confirm(1);
    ASSERT_TRUE(waitFor([&] { return calls[0].isFinished(); }));
    settle();
    EXPECT_EQ(finished(calls), 1);

    server.confirm(1);
    ASSERT_TRUE(waitFor([&] { return finished(calls) == 3; }));
    EXPECT_EQ(calls[0].reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(calls[1].reply().type(), QDBusMessage::ReplyMessage);
    // NewsArtNoMin was worked off before either import was answered.
    EXPECT_EQ(calls[2].reply().arguments().value(0).toInt(), 2);
}

// While an import awaits its answer, the session sleeps until the
// answer's socket stirs or a call comes; either wakes it at once.
TEST_F(ImportWindow, AwaitedImportLetsTheNextCallInAndItsAnswerIsTakenWhenItsSocketStirs)
{
    const QDBusPendingCall first = import("eins");
    ASSERT_TRUE(waitFor([] { return server.begun().size() == 1; }));
    const QDBusPendingCall second = import("zwei");
    ASSERT_TRUE(waitFor([] { return server.begun().size() == 2; }));
    // The session is asleep again by now.
    settle();
    EXPECT_FALSE(first.isFinished());

    server.confirm(2);
    ASSERT_TRUE(waitFor([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(first.reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(second.reply().type(), QDBusMessage::ReplyMessage);
}

struct WindowCase
{
    const char *name;
    QList<int> sizes; // of the texts, imported in this order
    int begunAhead; // before the first answer
};

void PrintTo(const WindowCase &windowCase, std::ostream *out)
{
    *out << windowCase.name;
}

class ImportWindowBound : public ImportWindow, public ::testing::WithParamInterface<WindowCase>
{
};

// Imports are begun in their order, no more than the window holds; an
// import larger than the whole window is begun alone.
TEST_P(ImportWindowBound, NoMoreIsBegunThanTheWindowHolds)
{
    QList<QDBusPendingCall> calls;
    QByteArrayList texts;
    for (int i = 0; i < GetParam().sizes.size(); ++i) {
        texts.append(QByteArray::number(i).leftJustified(GetParam().sizes[i], 'x'));
        calls.append(import(texts.last()));
    }
    ASSERT_TRUE(waitFor([] { return server.begun().size() == GetParam().begunAhead; }));
    settle();
    EXPECT_EQ(server.begun().size(), GetParam().begunAhead);

    server.confirm(int(texts.size()));
    ASSERT_TRUE(waitFor([&] { return finished(calls) == calls.size(); }));
    EXPECT_EQ(server.begun(), texts);
    for (const QDBusPendingCall &call : calls)
        EXPECT_EQ(call.reply().type(), QDBusMessage::ReplyMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportWindowBound,
    ::testing::Values(WindowCase{"CountBounds", {10, 10, 10, 10, 10}, 3}, WindowCase{"BytesBound", {60, 60, 10}, 1},
                      WindowCase{"BytesToTheByte", {50, 50, 1}, 2},
                      WindowCase{"LargeTextAlone", {500, 10}, 1}, WindowCase{"LargeTextWaitsItsTurn", {10, 500}, 1}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return info.param.name; });

// A failed import answers its own error; the imports after it go on.
TEST_F(ImportWindow, FailedImportAnswersItsErrorAndLaterOnesGoOn)
{
    const QList<QDBusPendingCall> calls = {import("eins"), import("fail zwei"), import("refuse drei"),
                                           import("vier")};
    ASSERT_TRUE(waitFor([] { return server.begun().size() == 3; }));

    server.confirm(3);
    ASSERT_TRUE(waitFor([&] { return finished(calls) == 4; }));
    EXPECT_EQ(calls[0].reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(calls[1].reply().errorMessage(), QStringLiteral("nicht gespeichert: fail zwei"));
    EXPECT_EQ(calls[2].reply().errorMessage(), QStringLiteral("abgelehnt: refuse drei"));
    EXPECT_EQ(calls[3].reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server.begun(), QByteArrayList({"eins", "fail zwei", "vier"}));
}
} // namespace
