#include "CallerSessions.h"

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

namespace {
std::atomic<int> backendsMade{0};
std::atomic<int> backendsGone{0};

// Answers NewsGrpCount with its own number and NewsGrpName with whether
// it runs on the thread that made it.
class NumberedBackend : public NewsBackend
{
public:
    NumberedBackend() : m_number(++backendsMade), m_thread(QThread::currentThread()) {}
    ~NumberedBackend() override { ++backendsGone; }

    qint32 groupCount() override { return m_number; }
    QString groupName(qint32) override
    {
        return QThread::currentThread() == m_thread && m_thread != qApp->thread() ? QStringLiteral("own thread")
                                                                                   : QStringLiteral("other thread");
    }
    qint32 openGroup(const QString &) override { fail(QStringLiteral("nein")); }
    qint32 lowestNumber(qint32) override { fail(QStringLiteral("nein")); }
    qint32 highestNumber(qint32) override { fail(QStringLiteral("nein")); }
    QByteArray articleText(qint32, qint32) override { fail(QStringLiteral("nein")); }
    void importArticle(const QByteArray &, const QString &, bool, bool) override { fail(QStringLiteral("nein")); }
    void closeGroup(qint32) override { fail(QStringLiteral("nein")); }

private:
    qint32 m_number;
    QThread *m_thread;
};

bool waitFor(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(30'000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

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
        EXPECT_EQ(sessions.watchCallersOn(server()), QString());
        EXPECT_TRUE(served.isRegistered());
    }

    static QDBusConnection server() { return QDBusConnection::sessionBus(); }

    static QDBusConnection caller(const QString &name)
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }

    // Calls without blocking the loop that serves the call.
    static QDBusMessage call(const QString &callerName, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(server().baseService(), AppPath, AppInterface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = caller(callerName).asyncCall(message);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
        return pending.reply();
    }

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

TEST_F(Sessions, ErrorsAndIntrospectionAreThoseOfTheBusObject)
{
    const QDBusMessage refused = call(QStringLiteral("c"), QStringLiteral("NewsGrpClose"), {1});
    EXPECT_EQ(refused.errorName(), QStringLiteral("Tessaro.App.Error.Failed"));
    EXPECT_EQ(refused.errorMessage(), QStringLiteral("nein"));
    EXPECT_TRUE(sessions.introspect(AppPath).contains(QStringLiteral("<method name=\"NewsArtText\">")));
    QDBusConnection::disconnectFromBus(QStringLiteral("c"));
}
} // namespace
