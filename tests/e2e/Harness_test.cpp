#include "E2eTest.h"
#include "TessaroContract.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>

namespace C = TessaroContract;

namespace {
// Has CR LF line ends throughout, because it is compared byte for byte with what is served and
// stored.
const QByteArray Article = "Path: nowhere\r\nFrom: a@example.org\r\nNewsgroups: de.test\r\n"
                           "Subject: Hallo\r\nMessage-ID: <1@example.org>\r\n\r\nText\r\n";

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only checks that the pid can be signalled. An ended process
    // that its parent has not yet reaped still counts as alive.
    return ::kill(pid_t(pid), 0) == 0;
}
} // namespace

using Harness = E2eTest;

TEST_F(Harness, ActivatedStandinAnswersACommandLineClient)
{
    createGroup("de.test");
    post("de.test", Article);
    installStandinService();
    // Shows that installing the service starts nothing, so the name owned at the end is the work
    // of the dbus-send call.
    ASSERT_FALSE(standinOwnsName());

    const ProcessResult reply = runProcess(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--bus=") + baseEnvironment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
         QStringLiteral("--print-reply"), QStringLiteral("--dest=Tessaro.App"), QStringLiteral("/Tessaro/App"),
         QStringLiteral("Tessaro.App.NewsGrpName"), QStringLiteral("int32:0")});

    ASSERT_TRUE(reply.ok()) << reply.describe().toStdString();
    EXPECT_TRUE(reply.out.contains("string \"de.test\"")) << reply.out.toStdString();
    EXPECT_TRUE(standinOwnsName());
}

TEST_F(Harness, StoreHelpersWriteWhatTheStandinServes)
{
    createGroup("de.test");
    post("de.test", Article);
    startStandin();

    const QDBusMessage open = callStandin(C::NewsGrpOpen.name, {QStringLiteral("de.test")});
    ASSERT_EQ(open.type(), QDBusMessage::ReplyMessage) << open.errorMessage().toStdString();
    // The first value of the open reply identifies the group in later calls; 1 is the article's
    // number.
    const QDBusMessage text = callStandin(C::NewsArtText.name, {open.arguments().at(0), 1});
    ASSERT_EQ(text.type(), QDBusMessage::ReplyMessage) << text.errorMessage().toStdString();
    EXPECT_EQ(text.arguments().at(0).toByteArray(), Article);
    EXPECT_EQ(storedArticle("de.test", 1), Article);
    EXPECT_EQ(store().articleFile("de.test", 1), Article);
}

// Without a display configure mode cannot show its dialog: it says so in
// one message on standard error, ends with exit code 1, and neither calls
// the server nor touches the INI file; the shortcut is made all the same.
TEST_F(Harness, TrovaleInConfigureModeWithoutDisplayEnds)
{
    createGroup("de.test");
    recordStandinCalls();
    startStandin();
    const QByteArray ini = "[Settings]\nintern.sammlung=de.*\n";
    installTrovale(ini);

    const ProcessResult result = runTrovale({QStringLiteral("/cfg")}, 30'000);

    ASSERT_FALSE(result.timedOut) << result.describe().toStdString();
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(QString::fromLocal8Bit(result.err),
              QStringLiteral("Trovale\nFehler: Der Konfigurationsmodus braucht eine grafische Anzeige, es ist "
                             "aber keine erreichbar (DISPLAY).\n"));
    EXPECT_TRUE(standinCalls().isEmpty());
    EXPECT_EQ(readIni(), ini);
    EXPECT_TRUE(QFileInfo(trovale().dir() + QStringLiteral("/Trovale konfigurieren.desktop")).isFile());
}

TEST_F(Harness, XvfbGivesADisplay)
{
    const ProcessResult result = runUnderXvfb(QStringLiteral("xdpyinfo"), {}, baseEnvironment(), 30'000);

    ASSERT_TRUE(result.ok()) << result.describe().toStdString();
    EXPECT_TRUE(result.out.contains("dimensions:    1280x1024")) << result.out.toStdString();
}

TEST_F(Harness, StoppingTheBusEndsTheActivatedStandin)
{
    createGroup("de.test");
    installStandinService();
    ASSERT_EQ(callStandin(C::NewsGrpCount.name).type(), QDBusMessage::ReplyMessage);
    // Must be asked before stopBus, since it is the bus that knows which process owns the name.
    const qint64 pid = bus().interface()->servicePid(C::BusName);
    ASSERT_GT(pid, 0);

    stopBus();

    // The server needs a moment to end after its bus, so the pid is polled every 20 ms for up to 5
    // seconds.
    const QDeadlineTimer deadline(5'000);
    while (processAlive(pid) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(processAlive(pid));
}
