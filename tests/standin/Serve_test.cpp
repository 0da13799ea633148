#include "BusServerStart.h"
#include "E2eTest.h"
#include "TessaroContract.h"

#include <QDBusPendingCall>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace C = TessaroContract;

namespace {
// Distinct texts of some size, each ending in its own number.
QByteArray articleText(int i)
{
    return "Subject: " + QByteArray::number(i) + "\r\n\r\n" + QByteArray(8192, char('a' + i % 26)) + "\r\n"
           + QByteArray::number(i) + "\r\n";
}

class Serve : public E2eTest
{
protected:
    QDBusMessage importCall(const QByteArray &text, const QString &group) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(C::BusName, C::ObjectPath, C::Interface, C::NewsImport.name);
        call.setArguments({text, group, true, false});
        return call;
    }
};

TEST_F(Serve, ArticlesSurviveARestart)
{
    createGroup("de.test");
    startStandin();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(bus().call(importCall(articleText(i), QStringLiteral("de.test"))).type(), QDBusMessage::ReplyMessage);
    stopStandin(SIGTERM);

    startStandin();
    const QDBusMessage open = callStandin(C::NewsGrpOpen.name, {QStringLiteral("de.test")});
    ASSERT_EQ(open.type(), QDBusMessage::ReplyMessage);
    const qint32 handle = open.arguments().at(0).toInt();
    EXPECT_EQ(callStandin(C::NewsArtNoMax.name, {handle}).arguments().value(0), QVariant(3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(callStandin(C::NewsArtText.name, {handle, i + 1}).arguments().value(0).toByteArray(),
                  articleText(i));
}

// A server killed while imports stream in, sent the moment it is ready:
// every import that got its reply is stored, in the order sent (which
// Qt broke for calls that came before the event loop ran), every stored
// article is whole, and the numbers go on.
TEST_F(Serve, StoreLeftByAKilledServerIsWholeAndReadable)
{
    createGroup("de.test");
    constexpr int Sent = 1000;
    // The last import waits longer than any test runs, so the stream is
    // still going when the kill comes, however slow this machine is.
    startStandin({QStringLiteral("--fault"), QStringLiteral("delay:%1:NewsImport:600000000").arg(Sent)});
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < Sent; ++i)
        calls.append(bus().asyncCall(importCall(articleText(i), QStringLiteral("de.test"))));
    calls[20].waitForFinished();

    stopStandin(SIGKILL);
    int replied = 0;
    for (QDBusPendingCall &call : calls) {
        call.waitForFinished();
        if (!call.isError())
            ++replied;
    }

    const StandinStore::Group group = store().group("de.test");
    EXPECT_EQ(group.min, 1);
    EXPECT_GE(group.max, replied);
    EXPECT_LT(group.max, Sent) << "the kill came too late to test anything";
    EXPECT_EQ(group.count, group.max);
    for (qint32 n = 1; n <= group.max; ++n)
        ASSERT_EQ(store().articleFile("de.test", n), articleText(n - 1)) << n;

    startStandin();
    ASSERT_EQ(bus().call(importCall("Subject: after\r\n\r\n", QStringLiteral("de.test"))).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(storedArticle("de.test", group.max + 1), "Subject: after\r\n\r\n");
}

// The caller that a kill-caller fault hits is killed after that call's
// reply and never gets another answer; the stand-in serves on. It learns
// the caller's process from the bus without waiting for the bus, on the
// thread that reads it.
struct CallerKill
{
    const char *name;
    int call;
    int delayMicros;
};

std::ostream &operator<<(std::ostream &os, const CallerKill &c)
{
    return os << c.name;
}

class KilledCaller : public Serve, public ::testing::WithParamInterface<CallerKill>
{
};

TEST_P(KilledCaller, GetsNoAnswerAfterTheCallThatSetTheKillOff)
{
    const CallerKill &kill = GetParam();
    startStandin({QStringLiteral("--fault"), QStringLiteral("kill-caller:%1::%2").arg(kill.call).arg(kill.delayMicros)});

    const ProcessResult caller = runProcess(buildBinDir() + QStringLiteral("/standin_bus_caller"), {QStringLiteral("5")},
                                            optionsFor(baseEnvironment(), DefaultTimeoutMs));

    EXPECT_TRUE(caller.crashed) << caller.describe().toStdString();
    // The kill may come before the caller has printed the killing call's answer.
    QByteArray before;
    for (int i = 1; i < kill.call; ++i)
        before += "answered " + QByteArray::number(i) + '\n';
    const QByteArray through = before + "answered " + QByteArray::number(kill.call) + '\n';
    EXPECT_TRUE(caller.out == before || caller.out == through) << caller.out.toStdString();
    EXPECT_EQ(callStandin(C::NewsGrpCount.name).type(), QDBusMessage::ReplyMessage);
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledCaller,
                         ::testing::Values(CallerKill{"firstCallAtOnce", 1, 0},
                                           CallerKill{"secondCallAfterAWhile", 2, 300'000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Serve, EndsWhenTheBusGoesAway)
{
    // Outside the bus's process group, so that only the lost bus can end it.
    QProcess server;
    server.setProcessEnvironment(baseEnvironment());
    server.setProgram(store().executable());
    server.setArguments({QStringLiteral("--store"), store().dir(), QStringLiteral("serve")});
    ASSERT_EQ(startBusServer(server, -1, 10'000), QString());
    ASSERT_TRUE(standinOwnsName());

    stopBus();

    ASSERT_TRUE(server.waitForFinished(10'000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

TEST_F(Serve, SecondServerOnTheBusIsRefused)
{
    startStandin();

    const ProcessResult second = store().run({QStringLiteral("serve")}, 20'000);

    EXPECT_EQ(second.exitCode, 1) << second.describe().toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(second.err).contains(QStringLiteral("Der Name Tessaro.App gehört schon")));
}

// A server that cannot take the name says nothing on its ready descriptor
// and ends, so that whoever waits for it learns at once.
TEST_F(Serve, SecondServerIsNeverReady)
{
    startStandin();
    QProcess second;
    second.setProgram(store().executable());
    second.setArguments({QStringLiteral("--store"), store().dir(), QStringLiteral("serve")});
    second.setProcessEnvironment(baseEnvironment());

    const QString notReady = startBusServer(second, -1, 20'000);

    EXPECT_TRUE(notReady.contains(QStringLiteral("ended before"))) << notReady.toStdString();
    EXPECT_EQ(second.exitCode(), 1);
}

TEST_F(Serve, ReadyFdThatIsNotOpenIsAWrongCall)
{
    const ProcessResult result = store().run({QStringLiteral("serve"), QStringLiteral("--ready-fd"), QStringLiteral("987")}, 20'000);

    EXPECT_EQ(result.exitCode, 2) << result.describe().toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(result.err).contains(QStringLiteral("Keine offene Dateinummer nach --ready-fd: 987")));
    EXPECT_FALSE(standinOwnsName());
}

TEST_F(Serve, WithoutABusItFails)
{
    QProcessEnvironment environment = baseEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path(QStringLiteral("nobus")));
    ProcessOptions options;
    options.environment = environment;
    options.timeoutMs = 20'000;

    const ProcessResult result = runProcess(store().executable(), {QStringLiteral("--store"), store().dir(), QStringLiteral("serve")}, options);

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(result.err).contains(QStringLiteral("Keine Verbindung zum Sitzungsbus")));
}

// Imports through the bus and posts from the command line at the same
// time: no number is given twice and nothing is lost.
TEST_F(Serve, ConcurrentWritersNeverShareANumber)
{
    createGroup("de.test");
    startStandin();
    constexpr int PerWriter = 15;
    QList<QByteArray> expected;
    std::vector<std::unique_ptr<QProcess>> posters;
    for (int writer = 0; writer < 2; ++writer) {
        QStringList script;
        for (int i = 0; i < PerWriter; ++i) {
            const QByteArray text = "Subject: admin " + QByteArray::number(writer) + "/" + QByteArray::number(i) + "\r\n\r\n";
            const QString file = path(QStringLiteral("post-%1-%2").arg(writer).arg(i));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
            expected.append(text);
            script.append(QStringLiteral("'%1' --store '%2' post de.test '%3' >/dev/null || exit 1")
                              .arg(store().executable(), store().dir(), file));
        }
        auto poster = std::make_unique<QProcess>();
        poster->start(QStringLiteral("sh"), {QStringLiteral("-c"), script.join(QLatin1Char('\n'))});
        posters.push_back(std::move(poster));
    }
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < PerWriter; ++i) {
        const QByteArray text = "Subject: bus " + QByteArray::number(i) + "\r\n\r\n";
        expected.append(text);
        calls.append(bus().asyncCall(importCall(text, QStringLiteral("de.test"))));
    }
    for (QDBusPendingCall &call : calls) {
        call.waitForFinished();
        EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    }
    for (auto &poster : posters) {
        ASSERT_TRUE(poster->waitForFinished(60'000));
        EXPECT_EQ(poster->exitCode(), 0) << poster->readAllStandardError().toStdString();
    }

    const StandinStore::Group group = store().group("de.test");
    ASSERT_EQ(group.max, 3 * PerWriter);
    QList<QByteArray> stored;
    for (qint32 n = 1; n <= group.max; ++n)
        stored.append(store().articleFile("de.test", n));
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}
} // namespace
