/*
 * Runs CallerSessions over a real session bus, with the server side on the test's own connection
 * and named connections as callers. A call sent by a caller reaches a NumberedBackend on that
 * caller's session thread, and the reply comes back while waitFor keeps the test's event loop
 * turning. The backend's answers reveal which backend served a call, on which thread and in which
 * order. A gate holds chosen calls inside the backend, so the tests can look at other callers
 * meanwhile. Counters and gate are global and are reset by the fixture before each test.
 */
#include "CallerSessions.h"
#include "support/EventWait.h"

#include "AppError.h"
#include "AppObject.h"
#include "BusThreadRegistration.h"
#include "NewsBackend.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {
// Atomic because the backends change them on their session threads while the test reads them on
// its own.
std::atomic<int> backendsMade{0};
std::atomic<int> backendsGone{0};
std::atomic<int> articlesAsked{0};
std::atomic<int> readyOffered{0};
std::atomic<int> readyGiven{0};

QByteArray articleFor(qint32 number)
{
    // The literal holds a byte that isn't UTF-8, a zero byte and a line with a single dot, so a
    // conversion to text or a cut at the zero would show. QByteArrayLiteral keeps the length past
    // the zero; the number at the end tells the articles apart.
    return QByteArrayLiteral("Subject: \xe4\x00\r\n\r\n.\r\n") + QByteArray::number(number) + "\r\n";
}

// Holds every NewsGrpOpen until the test opens it.
class Gate
{
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        // Counts arrivals since the last close and isn't lowered on leaving, so waiting() still
        // says 1 after the call has gone through.
        ++m_waiting;
        // The condition lets a call straight through when the gate is already open; without a
        // timeout, a held call stays here until open is called.
        m_changed.wait(lock, [this] { return m_open; });
    }
    int waiting() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Also forgets the arrivals, so that waiting() == 1 in the next test means that test's own
    // call.
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
        m_waiting = 0;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};
Gate gate;

// Answers NewsGrpCount with its own number and NewsGrpName with whether
// it runs on the thread that made it; NewsGrpOpen waits at the gate, and
// NewsGrpOpen and NewsArtNoMin answer how many calls of the two it got.
// After each article it holds the next one of handle 1 ready.
class NumberedBackend : public NewsBackend
{
public:
    // The increment comes first, so the first backend of a test is number 1. The thread that runs
    // the factory is noted here for groupName.
    NumberedBackend() : m_number(++backendsMade), m_thread(QThread::currentThread()) {}
    ~NumberedBackend() override { ++backendsGone; }

    qint32 groupCount() override { return m_number; }
    QString groupName(qint32) override
    {
        // The second condition rules out a backend that was made and is run on the main thread,
        // where the first one alone would hold as well.
        return QThread::currentThread() == m_thread && m_thread != qApp->thread() ? QStringLiteral("own thread")
                                                                                   : QStringLiteral("other thread");
    }
    qint32 openGroup(const QString &) override
    {
        gate.pass();
        // Counted after the gate, on the counter that lowestNumber shares: a call that overtook a
        // held one would take the lower number.
        return ++m_calls;
    }
    qint32 lowestNumber(qint32) override { return ++m_calls; }
    qint32 highestNumber(qint32) override { fail(QStringLiteral("nein")); }
    QByteArray articleText(qint32, qint32 number) override
    {
        ++articlesAsked;
        m_nextArticle = number + 1;
        return articleFor(number);
    }
    void importArticle(const QByteArray &, const QString &, bool, bool) override {}
    void closeGroup(qint32) override { fail(QStringLiteral("nein")); }
    std::optional<ReadyArticle> readyArticle() override
    {
        ++readyOffered;
        // Zero stands for no article asked yet; nothing is offered until the first one has been
        // read.
        if (m_nextArticle == 0)
            return std::nullopt;
        // An offer leaves m_nextArticle alone, so the same article is offered again until it is
        // given away or another one is read.
        return ReadyArticle{1, m_nextArticle, articleFor(m_nextArticle)};
    }
    void readyArticleGiven() override
    {
        // Moves on without a call to articleText, so articlesAsked and readyGiven don't count the
        // same answer twice.
        ++readyGiven;
        ++m_nextArticle;
    }

private:
    qint32 m_nextArticle = 0;
    qint32 m_number;
    QThread *m_thread;
    qint32 m_calls = 0;
};

// The sessions served on the test's own bus connection as the servers
// serve them; the callers are connections of their own, each with its
// unique name.
class Sessions : public ::testing::Test
{
protected:
    Sessions()
    {
        backendsMade = 0;
        backendsGone = 0;
        articlesAsked = 0;
        readyOffered = 0;
        readyGiven = 0;
        gate.close();
        EXPECT_EQ(sessions.watchCallersOn(server()), QString());
        EXPECT_TRUE(served.isRegistered());
    }

    static QDBusConnection server() { return QDBusConnection::sessionBus(); }

    static QDBusConnection caller(const QString &name)
    {
        // connectToBus returns the open connection when the name is already in use, so one name
        // stands for one caller until disconnectFromBus.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }

    static QDBusPendingCall send(const QString &callerName, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(server().baseService(), AppPath, AppInterface, method);
        message.setArguments(arguments);
        return caller(callerName).asyncCall(message);
    }

    // Calls without blocking the loop that serves the call.
    static QDBusMessage call(const QString &callerName, const QString &method, const QVariantList &arguments = {})
    {
        QDBusPendingCall pending = send(callerName, method, arguments);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    static qint32 number(const QDBusPendingCall &pending) { return pending.reply().arguments().value(0).toInt(); }

    static QByteArray article(const QString &callerName, qint32 number)
    {
        return call(callerName, QStringLiteral("NewsArtText"), {1, number}).arguments().value(0).toByteArray();
    }

    // Declared before served, which refers to it: at the end of a test the bus registration goes
    // first, the sessions after it.
    CallerSessions sessions{[] { return std::make_unique<NumberedBackend>(); }};
    BusThreadRegistration served{server(), AppPath, sessions};
};

TEST_F(Sessions, EachCallerHasABackendOfItsOwnOnAThreadOfItsOwn)
{
    const qint32 a = call(QStringLiteral("a"), QStringLiteral("NewsGrpCount")).arguments().value(0).toInt();
    const qint32 b = call(QStringLiteral("b"), QStringLiteral("NewsGrpCount")).arguments().value(0).toInt();

    EXPECT_NE(a, b);
    EXPECT_EQ(call(QStringLiteral("a"), QStringLiteral("NewsGrpCount")).arguments().value(0).toInt(), a);
    EXPECT_EQ(call(QStringLiteral("b"), QStringLiteral("NewsGrpName"), {0}).arguments().value(0).toString(),
              QStringLiteral("own thread"));
    EXPECT_EQ(sessions.sessionCount(), 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("a"));
    QDBusConnection::disconnectFromBus(QStringLiteral("b"));
}

TEST_F(Sessions, BackendGoesWhenItsCallerLeavesTheBus)
{
    ASSERT_EQ(call(QStringLiteral("leaver"), QStringLiteral("NewsGrpCount")).arguments().value(0).toInt(), 1);
    ASSERT_EQ(call(QStringLiteral("stayer"), QStringLiteral("NewsGrpCount")).arguments().value(0).toInt(), 2);

    QDBusConnection::disconnectFromBus(QStringLiteral("leaver"));

    EXPECT_TRUE(waitFor([] { return backendsGone == 1; }));
    EXPECT_EQ(sessions.sessionCount(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("stayer"));
}

// The thread that reads the bus only hands calls on: a caller new to the
// sessions is answered while another caller's call waits for its server.
TEST_F(Sessions, SlowCallHoldsUpOnlyItsOwnCaller)
{
    QDBusPendingCall slow = send(QStringLiteral("slow"), QStringLiteral("NewsGrpOpen"), {QStringLiteral("de.test")});
    QDBusPendingCall behind = send(QStringLiteral("slow"), QStringLiteral("NewsArtNoMin"), {1});
    // Makes sure the slow call is inside the backend before the other caller comes in; otherwise
    // the test could pass without any call being held.
    ASSERT_TRUE(waitFor([] { return gate.waiting() == 1; }));

    const QDBusMessage quick = call(QStringLiteral("quick"), QStringLiteral("NewsGrpCount"));

    EXPECT_EQ(quick.type(), QDBusMessage::ReplyMessage) << qPrintable(quick.errorMessage());
    EXPECT_EQ(sessions.sessionCount(), 2);
    EXPECT_FALSE(slow.isFinished());
    EXPECT_FALSE(behind.isFinished());
    gate.open();
    ASSERT_TRUE(waitFor([&] { return slow.isFinished() && behind.isFinished(); }));
    EXPECT_EQ(number(slow), 1);
    EXPECT_EQ(number(behind), 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("slow"));
    QDBusConnection::disconnectFromBus(QStringLiteral("quick"));
}

TEST_F(Sessions, CallsOfOneCallerAreAnsweredInTheirOrder)
{
    gate.open();
    QList<QDBusPendingCall> first;
    QList<QDBusPendingCall> second;
    for (int i = 0; i < 200; ++i) {
        // Even rounds call NewsGrpOpen, odd ones NewsArtNoMin. Both raise the same counter, so
        // call i has to answer i + 1 whichever method it was; the second caller counts separately
        // in its own backend.
        first.append(send(QStringLiteral("first"), i % 2 ? QStringLiteral("NewsArtNoMin") : QStringLiteral("NewsGrpOpen"),
                          {i % 2 ? QVariant(1) : QVariant(QStringLiteral("de.test"))}));
        second.append(send(QStringLiteral("second"), QStringLiteral("NewsArtNoMin"), {1}));
    }

    ASSERT_TRUE(waitFor([&] { return first.last().isFinished() && second.last().isFinished(); }));
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(number(first[i]), i + 1) << i;
        ASSERT_EQ(number(second[i]), i + 1) << i;
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

// The session goes after the call under way.
TEST_F(Sessions, CallerThatLeavesDuringACallLosesItsBackendAfterIt)
{
    QDBusPendingCall slow = send(QStringLiteral("leaver"), QStringLiteral("NewsGrpOpen"), {QStringLiteral("de.test")});
    ASSERT_TRUE(waitFor([] { return gate.waiting() == 1; }));

    QDBusConnection::disconnectFromBus(QStringLiteral("leaver"));

    EXPECT_TRUE(waitFor([this] { return sessions.sessionCount() == 0; }));
    // The session is already off the list, but its backend is still inside openGroup and must
    // outlive that call.
    EXPECT_EQ(backendsGone, 0);
    gate.open();
    EXPECT_TRUE(waitFor([] { return backendsGone == 1; }));
}

TEST_F(Sessions, ErrorsAndIntrospectionAreThoseOfTheBusObject)
{
    const QDBusMessage refused = call(QStringLiteral("c"), QStringLiteral("NewsGrpClose"), {1});
    EXPECT_EQ(refused.errorName(), QStringLiteral("Tessaro.App.Error.Failed"));
    EXPECT_EQ(refused.errorMessage(), QStringLiteral("nein"));
    EXPECT_TRUE(sessions.introspect(AppPath).contains(QStringLiteral("<method name=\"NewsArtText\">")));
    QDBusConnection::disconnectFromBus(QStringLiteral("c"));
}
// The article the backend holds ready goes to its caller byte for byte,
// without the backend's thread; every article is answered once, by one of
// the two. The caller stores each article, as trovale does.
TEST_F(Sessions, ReadyArticleIsAnsweredAsTheBackendWouldAnswerIt)
{
    const int last = 20;
    for (int n = 1; n <= last; ++n) {
        ASSERT_EQ(article(QStringLiteral("r"), n), articleFor(n)) << n;
        // The backend is asked once after each call its thread takes.
        const int offered = readyOffered;
        const QDBusMessage stored = call(QStringLiteral("r"), QStringLiteral("NewsImport"),
                                         {articleFor(n), QStringLiteral("de.ziel"), false, false});
        ASSERT_EQ(stored.type(), QDBusMessage::ReplyMessage) << n;
        // Waits until the backend has been asked for its next article, so that the following
        // request has a chance to find it ready.
        ASSERT_TRUE(waitFor([&] { return readyOffered > offered; })) << n;
    }

    // The two counters add up to 20 when no article was answered twice or lost. The wait allows
    // for a count that comes after its reply.
    EXPECT_TRUE(waitFor([] { return articlesAsked + readyGiven == last; }));
    // How many answers come from the ready article depends on timing, so one is enough; article 1
    // can't be among them, as nothing is ready before it.
    EXPECT_GE(readyGiven, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("r"));
}

// A call for the ready article waits behind its caller's call under way,
// and only that caller waits.
TEST_F(Sessions, ReadyArticleIsNotAnsweredAheadOfItsCallersSlowCall)
{
    // Reading article 1 makes article 2 the ready one, which is the very article asked for behind
    // the slow call.
    ASSERT_EQ(article(QStringLiteral("slow"), 1), articleFor(1));
    ASSERT_TRUE(waitFor([] { return readyOffered > 0; }));
    QDBusPendingCall slow = send(QStringLiteral("slow"), QStringLiteral("NewsGrpOpen"), {QStringLiteral("de.test")});
    ASSERT_TRUE(waitFor([] { return gate.waiting() == 1; }));
    QDBusPendingCall behind = send(QStringLiteral("slow"), QStringLiteral("NewsArtText"), {1, 2});

    // This caller has its own backend and isn't held by the gate, since articleText doesn't pass
    // it.
    ASSERT_EQ(article(QStringLiteral("quick"), 7), articleFor(7));

    EXPECT_FALSE(slow.isFinished());
    EXPECT_FALSE(behind.isFinished());
    gate.open();
    ASSERT_TRUE(waitFor([&] { return slow.isFinished() && behind.isFinished(); }));
    EXPECT_EQ(number(slow), 1);
    EXPECT_EQ(behind.reply().arguments().value(0).toByteArray(), articleFor(2));
    QDBusConnection::disconnectFromBus(QStringLiteral("slow"));
    QDBusConnection::disconnectFromBus(QStringLiteral("quick"));
}
} // namespace
