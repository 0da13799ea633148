/*
 * Tests the bridge as a process of its own between a scripted server inside the test program and
 * callers on D-Bus; replies, error texts and trovale's standard error are the evidence. A test
 * first gives the server its groups and articles, then calls startBridge(), which returns once the
 * bus name is taken. SetUp() has to create the server before that, since the configuration file
 * carries its port. A test that wants other settings calls writeConfig() before startBridge(). The
 * parametrised test leaves startBridge() out, so that trovale's run brings the bridge up.
 */
#include "E2eTest.h"
#include "FakeNntpServer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <memory>

// The bridge tessaro-nntp on the test's private bus, in front of a scripted
// NNTP server in the test's process: faults that live between the
// programs, seen by callers on the bus and by the real trovale.
namespace {
class NntpBridge : public E2eTest
{
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        server = std::make_unique<FakeNntpServer>();
    }

    // Ends the bridge before the base class tears down, and prints the log only after that end, so
    // that the bridge's last lines are in it.
    void TearDown() override
    {
        if (m_bridge.state() != QProcess::NotRunning) {
            m_bridge.terminate();
            // SIGTERM leaves the bridge ten seconds to end by itself; after a kill the wait below
            // still has to collect the process.
            if (!m_bridge.waitForFinished(10'000))
                m_bridge.kill();
            m_bridge.waitForFinished();
        }
        if (HasFailure())
            std::fprintf(stderr, "--- bridge\n%s\n", readFile(path(QStringLiteral("bridge.log"))).constData());
        E2eTest::TearDown();
    }

    // A file that cannot be opened gives an empty array, so a failed test that never started the
    // bridge prints an empty log.
    static QByteArray readFile(const QString &name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString configPath() const { return path(QStringLiteral("bridge.conf")); }

    // Replaces the whole file. The extra lines follow the port and bring their own line ends: with
    // port 4119 and a timeout line the file holds host, port and timeout, in that order. A short
    // write or a failed change of mode raises HarnessError.
    void writeConfig(const QByteArray &extraLines = {}, QFile::Permissions permissions = OwnerOnly)
    {
        QFile file(configPath());
        const QByteArray text = "host = 127.0.0.1\nport = " + QByteArray::number(server->port()) + '\n' + extraLines;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()
            || !file.setPermissions(permissions))
            throw HarnessError(QStringLiteral("cannot write %1").arg(configPath()));
    }

    QString bridgeProgram() const { return buildBinDir() + QStringLiteral("/tessaro-nntp"); }

    void startBridge()
    {
        // A file that the test wrote earlier stays as it is, extra lines included.
        if (!QFile::exists(configPath()))
            writeConfig();
        m_bridge.setProgram(bridgeProgram());
        m_bridge.setArguments({QStringLiteral("--config"), configPath(), QStringLiteral("serve")});
        m_bridge.setProcessEnvironment(baseEnvironment());
        m_bridge.setStandardOutputFile(path(QStringLiteral("bridge.log")), QIODevice::Append);
        m_bridge.setStandardErrorFile(path(QStringLiteral("bridge.log")), QIODevice::Append);
        joinProcessGroup(m_bridge, optionsFor(baseEnvironment(), 0).processGroup);
        m_bridge.start();
        if (!m_bridge.waitForStarted())
            throw HarnessError(QStringLiteral("cannot start tessaro-nntp: %1").arg(m_bridge.errorString()));
        const QDeadlineTimer deadline(30'000);
        // A started process is not yet on the bus; a test's first call has to wait until the name
        // has its owner.
        while (!standinOwnsName()) {
            if (deadline.hasExpired() || m_bridge.state() == QProcess::NotRunning)
                throw HarnessError(QStringLiteral("tessaro-nntp did not take Tessaro.App"));
            QThread::msleep(10);
        }
    }

    // A second client on the private bus, with a unique name of its own.
    QDBusConnection otherCaller(const QString &name) const
    {
        // Qt keeps the connection under this name for the whole process, even after the returned
        // object is gone, until disconnectFromBus() is called with the same name.
        return QDBusConnection::connectToBus(baseEnvironment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), name);
    }

    static QDBusMessage appCall(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("Tessaro.App"), QStringLiteral("/Tessaro/App"),
                                                           QStringLiteral("Tessaro.App"), method);
        call.setArguments(arguments);
        return call;
    }

    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30'000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        // The condition is tried before the deadline is looked at, so one that already holds
        // succeeds without a wait. Events are handled between the tries because sleep alone would
        // hold up the Qt work of this thread.
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return true;
    }

    static constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

    std::unique_ptr<FakeNntpServer> server;

private:
    QProcess m_bridge;
};

TEST_F(NntpBridge, ArticleBeyondTheBusLimitIsRefusedAndTheBridgeServesOn)
{
    server->addGroup("de.test");
    // 1022 letters and CR LF make 1024 bytes a line; 65536 lines make 67108864, and the 18 bytes
    // of header and blank line bring the article to 67108882, which is 19 above the limit named in
    // the message.
    const QByteArray big = "Subject: gross\r\n\r\n" + QByteArray(1022, 'z').append("\r\n").repeated(64 * 1024);
    server->addArticle("de.test", big);
    server->addArticle("de.test", "Subject: klein\r\n\r\nklein\r\n");
    startBridge();
    const qint32 handle = callStandin(QStringLiteral("NewsGrpOpen"), {QStringLiteral("de.test")}).arguments().value(0).toInt();

    const QDBusMessage refused = callStandin(QStringLiteral("NewsArtText"), {handle, 1});

    ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorMessage(),
              QStringLiteral("Der Artikel 1 in de.test hat %1 Bytes; über den Sitzungsbus gehen höchstens 67108863 "
                             "Bytes je Artikel. Er wird nicht kopiert")
                  .arg(big.size()));
    // The same handle has to deliver article 2, so the refusal may cost neither the handle nor the
    // bridge.
    const QDBusMessage next = callStandin(QStringLiteral("NewsArtText"), {handle, 2});
    EXPECT_EQ(next.arguments().value(0).toByteArray(), "Subject: klein\r\n\r\nklein\r\n") << qPrintable(next.errorMessage());
}

TEST_F(NntpBridge, OtherCallersAreAnsweredWhileOneWaitsForTheServer)
{
    server->addGroup("de.test");
    server->addArticle("de.test", "Subject: 1\r\n\r\n1\r\n");
    startBridge();
    const qint32 handle = callStandin(QStringLiteral("NewsGrpOpen"), {QStringLiteral("de.test")}).arguments().value(0).toInt();
    server->faultNext("ARTICLE", {FakeNntpServer::Fault::Kind::Stall, {}, 0, true});
    QDBusPendingCall waiting = bus().asyncCall(appCall(QStringLiteral("NewsArtText"), {handle, 1}), 60'000);
    // Without this wait the count below could be answered before the bridge is held up by the
    // stalled article, and the test would prove nothing.
    ASSERT_TRUE(server->waitForCommand("ARTICLE 1"));

    const QDBusMessage count = otherCaller(QStringLiteral("other")).call(appCall(QStringLiteral("NewsGrpCount")));

    EXPECT_EQ(count.arguments().value(0).toInt(), 1) << qPrintable(count.errorMessage());
    // Still unfinished after the count has come back: the two calls did overlap.
    EXPECT_FALSE(waiting.isFinished());
    waiting.waitForFinished();
    EXPECT_TRUE(waiting.isError());
    // Frees the name, as a later connectToBus() with it would otherwise get this old connection.
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

TEST_F(NntpBridge, HandlesBelongToTheirCallerAndGoWithIt)
{
    server->addGroup("de.test");
    startBridge();
    // The handle is opened by a caller with its own unique name, while callStandin() below asks
    // from another connection.
    const qint32 handle = otherCaller(QStringLiteral("first"))
                              .call(appCall(QStringLiteral("NewsGrpOpen"), {QStringLiteral("de.test")}))
                              .arguments()
                              .value(0)
                              .toInt();
    ASSERT_GT(handle, 0);

    const QDBusMessage foreign = callStandin(QStringLiteral("NewsArtNoMax"), {handle});
    EXPECT_EQ(foreign.errorName(), QStringLiteral("Tessaro.App.Error.InvalidHandle"));
    EXPECT_EQ(server->connectionsOpen(), 1);

    // The bridge learns of the leaving caller only some time later, so the closed connection is
    // waited for, not checked at once.
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    EXPECT_TRUE(waitFor([&] { return server->connectionsOpen() == 0; })) << "the leaver's connection stays open";
}

TEST_F(NntpBridge, StalledServerEndsTrovalesRunWithTheBridgesMessage)
{
    server->addGroup("de.test");
    server->addGroup("de.ziel");
    server->addArticle("de.test", "Subject: 1\r\nMessage-ID: <1@x>\r\n\r\n1\r\n");
    server->faultNext("ARTICLE", {FakeNntpServer::Fault::Kind::Stall, {}, 0, true});
    // Has to come before startBridge(), which would otherwise write a file without the short
    // timeout.
    writeConfig("timeout = 2\n");
    startBridge();
    installTrovale("[Settings]\nde.ziel=de.test\n");

    const ProcessResult run = runTrovale();

    EXPECT_EQ(run.exitCode, 1) << run.describe().toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(run.err).contains(QStringLiteral("hat bei ARTICLE 1 in de.test nicht rechtzeitig geantwortet")))
        << run.err.toStdString();
}

// The bus starts the bridge for trovale; a file that lost its safe mode
// since install-service must reach the user in trovale's message.
struct UnsafeFile
{
    const char *name;
    // True loosens the password file's mode, false that of the configuration file.
    bool passwordFile;
    // Added to the owner's rights: ReadOther turns 0600 into 0604, WriteOther into 0602.
    QFile::Permissions extra;
    // UTF-8 text in which %1 stands for the path of the loosened file.
    const char *cause;
};

// GoogleTest prints the parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream &operator<<(std::ostream &os, const UnsafeFile &c)
{
    return os << c.name;
}

class UnsafeFileAfterInstall : public NntpBridge, public ::testing::WithParamInterface<UnsafeFile>
{
};

TEST_P(UnsafeFileAfterInstall, IsNamedInTrovalesMessage)
{
    server->addGroup("de.test");
    server->addGroup("de.ziel");
    const QString secret = path(QStringLiteral("passwort"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("geheim\n") == 7 && file.setPermissions(OwnerOnly));
    // QFile buffers what is written; closing puts the password on disk before the bridge is run.
    file.close();
    writeConfig("user = trovale\npassword-file = " + QFile::encodeName(secret) + '\n');
    ProcessOptions options = optionsFor(baseEnvironment(), 30'000);
    const ProcessResult installed = runProcess(bridgeProgram(), {QStringLiteral("--config"), configPath(),
                                                                 QStringLiteral("install-service")}, options);
    ASSERT_TRUE(installed.ok()) << installed.describe().toStdString();
    waitUntilActivatable();
    const QString changed = GetParam().passwordFile ? secret : configPath();
    // Loosened only after install-service has succeeded with both files at owner-only mode, so the
    // complaint has to come from the later start by the bus.
    ASSERT_TRUE(QFile::setPermissions(changed, OwnerOnly | GetParam().extra));
    installTrovale("[Settings]\nde.ziel=de.test\n");

    const ProcessResult run = runTrovale();

    EXPECT_EQ(run.exitCode, 1) << run.describe().toStdString();
    const QString message = QString::fromLocal8Bit(run.err);
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().cause).arg(changed))) << run.err.toStdString();
    // The message may name the file but not give away the password in it.
    EXPECT_FALSE(run.err.contains("geheim"));
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, UnsafeFileAfterInstall,
    ::testing::Values(UnsafeFile{"passwordFileReadable", true, QFile::ReadOther,
                                 "Die Datei %1 enthält ein Passwort und ist für andere zugänglich"},
                      UnsafeFile{"configWritable", false, QFile::WriteOther,
                                 "Die Konfigurationsdatei %1 darf auch von anderen geändert werden"}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
