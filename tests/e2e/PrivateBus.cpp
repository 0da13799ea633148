#include "PrivateBus.h"

#include "ProcessRun.h"

#include <QDir>
#include <QFile>


namespace {
constexpr int StartTimeoutMs = 10'000;

QByteArray configText(const QString &socketDir, const QString &serviceDir)
{
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <keep_umask/>\n"
               "  <listen>unix:tmpdir=")
           + QFile::encodeName(socketDir.toHtmlEscaped()) + "</listen>\n"
           + "  <auth>EXTERNAL</auth>\n"
           + "  <servicedir>" + QFile::encodeName(serviceDir.toHtmlEscaped()) + "</servicedir>\n"
           + "  <policy context=\"default\">\n"
             // Every user, so that a test may run trovale as an ordinary
             // user beside a harness that runs as root.
             "    <allow user=\"*\"/>\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n"
             "    <allow own=\"*\"/>\n"
             "  </policy>\n"
             // The limits of a desktop's session bus, so that articles of
             // many megabytes travel as they do there.
             "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
             "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
             "  <limit name=\"max_message_size\">1000000000</limit>\n"
             // A client may wait for many replies at once, as a desktop's
             // bus allows; the daemon's own default of 128 refuses the rest.
             "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
             "</busconfig>\n";
}
} // namespace

PrivateBus::~PrivateBus()
{
    stop();
}

void PrivateBus::start(const QString &dir, const QString &serviceDir, const QProcessEnvironment &environment)
{
    QDir().mkpath(serviceDir);
    const QString configPath = dir + QStringLiteral("/bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configText(dir, serviceDir)) < 0)
        throw HarnessError(QStringLiteral("cannot write %1").arg(configPath));
    config.close();

    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--print-address=1"),
                           QStringLiteral("--nofork")});
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setStandardErrorFile(dir + QStringLiteral("/bus.log"));
    joinProcessGroup(m_daemon, 0);
    m_daemon.start(QIODevice::ReadOnly);
    if (!m_daemon.waitForStarted(StartTimeoutMs))
        throw HarnessError(QStringLiteral("cannot start dbus-daemon: %1").arg(m_daemon.errorString()));
    m_processGroup = m_daemon.processId();

    QByteArray line;
    while (!line.endsWith('\n') && m_daemon.waitForReadyRead(StartTimeoutMs))
        line += m_daemon.readAll();
    m_address = QString::fromLocal8Bit(line.trimmed());
    if (m_address.isEmpty())
        throw HarnessError(QStringLiteral("dbus-daemon printed no address"));
}

void PrivateBus::stop()
{
    endProcessGroup(m_daemon, m_processGroup);
    m_processGroup = -1;
    m_address.clear();
}
