#include "E2eTest.h"

#include "BusServerStart.h"
#include "TessaroContract.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {
constexpr int StandinStartTimeoutMs = 10'000;
const QString StandinName = TessaroContract::BusName;
} // namespace

void E2eTest::SetUp()
{
    if (!m_dir.isValid())
        throw HarnessError(QStringLiteral("no temporary folder"));
    // The bus is given the services folder at its start, so the folders have to exist first.
    for (const char *dir : {"home/.local/share/dbus-1/services", "home/.config", "home/.cache", "runtime", "scratch"})
        QDir().mkpath(path(QString::fromLatin1(dir)));
    // A runtime folder must be open to its owner only; the XDG rules demand mode 0700.
    QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_bus.start(m_dir.path(), path(QStringLiteral("home/.local/share/dbus-1/services")), baseEnvironment());
    // Qt keeps connections by name for the whole process, and a reused name could give back an
    // earlier test's connection. Counting gives e2e-1, e2e-2 and so on.
    static int connections = 0;
    m_connectionName = QStringLiteral("e2e-%1").arg(++connections);
    if (!QDBusConnection::connectToBus(m_bus.address(), m_connectionName).isConnected())
        throw HarnessError(QStringLiteral("cannot connect to the private bus %1").arg(m_bus.address()));

    // Made after the bus has started, so that the environment handed over already carries the bus
    // address.
    m_store = std::make_unique<StandinStore>(buildBinDir() + QStringLiteral("/tessaro-standin"),
                                             path(QStringLiteral("store")), path(QStringLiteral("scratch")),
                                             baseEnvironment());
}

void E2eTest::TearDown()
{
    // The client goes first, while bus and X server still run; waitForFinished() reaps it before
    // its folder can be removed.
    if (m_trovaleOnXvfb.state() != QProcess::NotRunning) {
        m_trovaleOnXvfb.kill();
        m_trovaleOnXvfb.waitForFinished();
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_xvfb.stop();
    m_bus.stop();
    if (m_standin.state() != QProcess::NotRunning) {
        m_standin.kill();
        m_standin.waitForFinished();
    }
    // Counts fatal and non-fatal failures alike. The logs, the store and the INI file then stay on
    // disk for inspection.
    if (HasFailure()) {
        m_dir.setAutoRemove(false);
        std::fprintf(stderr, "kept the test's folder: %s\n", qPrintable(m_dir.path()));
    }
}

QString E2eTest::buildBinDir()
{
    const QString dir = qEnvironmentVariable("TROVALE_BUILD_BIN");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString E2eTest::path(const QString &relative) const
{
    return m_dir.filePath(relative);
}

QProcessEnvironment E2eTest::baseEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropped from the inherited environment so that no program reaches the developer's desktop; a
    // display comes back only through the Xvfb helpers.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                             "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home/.local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("home/.cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    // SetUp() already calls this to start the bus, when there may be no address to pass on yet.
    if (!m_bus.address().isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    return env;
}

// The returned object is only a handle, looked up by name, to the connection SetUp() opened.
QDBusConnection E2eTest::bus() const
{
    return QDBusConnection(m_connectionName);
}

// Blocks until the answer or the timeout. A failure is not thrown but returned as an error
// message, so callers check the reply's type.
QDBusMessage E2eTest::callStandin(const QString &method, const QVariantList &arguments, int timeoutMs) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(StandinName, TessaroContract::ObjectPath,
                                                       TessaroContract::Interface, method);
    call.setArguments(arguments);
    return bus().call(call, QDBus::Block, timeoutMs);
}

void E2eTest::startStandin(const QStringList &serveOptions)
{
    m_standin.setProgram(m_store->executable());
    m_standin.setArguments(QStringList{QStringLiteral("--store"), m_store->dir(), QStringLiteral("serve")}
                           + serveOptions);
    QProcessEnvironment environment = baseEnvironment();
    if (m_recordCalls)
        environment.insert(QStringLiteral("TESSARO_STANDIN_RECORD"), path(QStringLiteral("standin-calls")));
    m_standin.setProcessEnvironment(environment);
    m_standin.setStandardOutputFile(path(QStringLiteral("standin.log")), QIODevice::Append);
    m_standin.setStandardErrorFile(path(QStringLiteral("standin.log")), QIODevice::Append);
    // An empty string means the server is ready; otherwise the text says why not and becomes the
    // error.
    const QString notReady = startBusServer(m_standin, m_bus.processGroup(), StandinStartTimeoutMs);
    if (!notReady.isEmpty())
        throw HarnessError(notReady);
}

QByteArrayList E2eTest::standinCalls() const
{
    QFile file(path(QStringLiteral("standin-calls")));
    if (!file.open(QIODevice::ReadOnly))
        throw HarnessError(QStringLiteral("no calls recorded: %1").arg(file.fileName()));
    QByteArrayList calls = file.readAll().split('\n');
    // A final newline leaves an empty last piece: "a\nb\n" splits into three parts, of which two
    // are calls.
    calls.removeAll(QByteArray());
    return calls;
}

void E2eTest::stopStandin(int signal)
{
    if (m_standin.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_standin.processId()), signal);
    m_standin.waitForFinished();
}

void E2eTest::installStandinService()
{
    const ProcessResult result = m_store->run({QStringLiteral("install-service")});
    if (!result.ok())
        throw HarnessError(QStringLiteral("install-service: %1").arg(result.describe()));
    waitUntilActivatable();
}

void E2eTest::waitUntilActivatable() const
{
    const QDeadlineTimer deadline(StandinStartTimeoutMs);
    // A failed query yields an empty list, so it counts as "not yet" and is asked again until the
    // deadline.
    while (!bus().interface()->activatableServiceNames().value().contains(StandinName)) {
        if (deadline.hasExpired())
            throw HarnessError(QStringLiteral("the bus did not read the service file of Tessaro.App"));
        QThread::msleep(10);
    }
}

bool E2eTest::standinOwnsName() const
{
    return bus().interface()->isServiceRegistered(StandinName);
}

void E2eTest::installTrovale(const QByteArray &ini)
{
    // A second call in the same test replaces the earlier copy, in the same folder.
    m_trovale.emplace(buildBinDir(), path(QStringLiteral("app")), ini);
}

TrovaleCopy &E2eTest::trovale()
{
    if (!m_trovale)
        throw HarnessError(QStringLiteral("installTrovale() was not called"));
    return *m_trovale;
}

QProcessEnvironment E2eTest::trovaleEnvironment() const
{
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

ProcessResult E2eTest::runKonfig(const QStringList &arguments)
{
    return runProcess(buildBinDir() + QStringLiteral("/trovale-konfig"),
                      QStringList{QStringLiteral("--ordner"), trovale().dir()} + arguments,
                      optionsFor(baseEnvironment(), DefaultTimeoutMs));
}

QString E2eTest::copiedOf(const QByteArray &output)
{
    // The optional "e" takes singular and plural: "1 Artikel in 1 Ziel" and "5 Artikel in 2 Ziele"
    // both match whole. The first match in the output counts.
    static const QRegularExpression count(QStringLiteral("(\\d+ Artikel in \\d+ Ziele?)"));
    const QRegularExpressionMatch match = count.match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("nichts gefunden");
}

ProcessResult E2eTest::runTrovale(const QStringList &arguments, int timeoutMs)
{
    return runTrovale(arguments, trovaleEnvironment(), timeoutMs);
}

ProcessResult E2eTest::runTrovale(const QStringList &arguments, const QProcessEnvironment &environment,
                                  int timeoutMs)
{
    return trovale().run(arguments, optionsFor(environment, timeoutMs));
}

ProcessResult E2eTest::runTrovaleUnprivileged(const QStringList &arguments, int timeoutMs)
{
    // The test's folder is the harness's; the user only passes through it.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                            | QFile::ExeOther);
    // The ordinary runtime folder has mode 0700 and belongs to the harness's user, so the other
    // user needs a separate one.
    const QString runtime = path(QStringLiteral("runtime-unprivileged"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    handToUnprivileged(runtime);
    handToUnprivileged(trovale().dir());
    QProcessEnvironment environment = trovaleEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    ProcessOptions options = optionsFor(environment, timeoutMs);
    options.workingDirectory = trovale().dir();
    // The command may consist of several words: the first is the program, and the rest go ahead of
    // trovale's own arguments.
    const QStringList command = unprivilegedCommand(trovale().executable()) + arguments;
    return runProcess(command.first(), command.mid(1), options);
}

QString E2eTest::startXvfb()
{
    if (!m_xvfb.running())
        m_xvfb.start(path(QStringLiteral("xvfb.log")));
    return m_xvfb.display();
}

QProcessEnvironment E2eTest::xvfbEnvironment()
{
    QProcessEnvironment environment = baseEnvironment();
    // Calling startXvfb() here means that merely asking for this environment starts the X server.
    environment.insert(QStringLiteral("DISPLAY"), startXvfb());
    return environment;
}

ProcessResult E2eTest::runUnderXvfb(const QString &program, const QStringList &arguments,
                                    QProcessEnvironment environment, int timeoutMs)
{
    environment.insert(QStringLiteral("DISPLAY"), startXvfb());
    // An environment from trovaleEnvironment() says "offscreen", which would keep windows off the
    // X server.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return runProcess(program, arguments, optionsFor(environment, timeoutMs));
}

ProcessResult E2eTest::runTrovaleUnderXvfb(const QStringList &arguments, int timeoutMs)
{
    return trovale().run(arguments, optionsFor(xvfbEnvironment(), timeoutMs));
}

void E2eTest::startTrovaleOnXvfb(const QStringList &arguments)
{
    m_trovaleOnXvfb.setProcessEnvironment(xvfbEnvironment());
    m_trovaleOnXvfb.setWorkingDirectory(trovale().dir());
    // Opened without Append, so each start begins a fresh trovale.log; the error stream then joins
    // the same file.
    m_trovaleOnXvfb.setStandardOutputFile(path(QStringLiteral("trovale.log")));
    m_trovaleOnXvfb.setStandardErrorFile(path(QStringLiteral("trovale.log")), QIODevice::Append);
    m_trovaleOnXvfb.start(trovale().executable(), arguments);
    // Waits for the process only, not for a window; callers have to wait for that themselves.
    if (!m_trovaleOnXvfb.waitForStarted())
        throw HarnessError(QStringLiteral("cannot start trovale: %1").arg(m_trovaleOnXvfb.errorString()));
}

ProcessOptions E2eTest::optionsFor(const QProcessEnvironment &environment, int timeoutMs) const
{
    ProcessOptions options;
    options.environment = environment;
    options.timeoutMs = timeoutMs;
    options.processGroup = m_bus.processGroup();
    return options;
}
