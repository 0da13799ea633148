/*
 * Runs Xvfb as the leader of its own process group, reads the chosen display number from its
 * standard output and keeps it as the display until stop().
 */
#include "PrivateXvfb.h"

#include "ProcessRun.h"


namespace {
constexpr int StartTimeoutMs = 15'000;
}

PrivateXvfb::~PrivateXvfb()
{
    stop();
}

void PrivateXvfb::start(const QString &logPath)
{
    // -displayfd: the server takes the first free display and prints its
    // number once it accepts connections.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24")});
    m_server.setStandardErrorFile(logPath);
    joinProcessGroup(m_server, 0);
    m_server.start(QIODevice::ReadOnly);
    if (!m_server.waitForStarted(StartTimeoutMs))
        throw HarnessError(QStringLiteral("cannot start Xvfb: %1").arg(m_server.errorString()));
    m_processGroup = m_server.processId();

    QByteArray line;
    // The number may come in pieces, so they are joined up to the line end: "99" and a newline
    // give ":99". Each wait has the full timeout; if the server ends or stays silent, the empty
    // line fails in toInt().
    while (!line.endsWith('\n') && m_server.waitForReadyRead(StartTimeoutMs))
        line += m_server.readAll();
    bool ok = false;
    const int number = line.trimmed().toInt(&ok);
    if (!ok)
        throw HarnessError(QStringLiteral("Xvfb printed no display number"));
    m_display = QStringLiteral(":%1").arg(number);
}

void PrivateXvfb::stop()
{
    endProcessGroup(m_server, m_processGroup);
    // With -1 a later stop(), such as the destructor's, signals nothing.
    m_processGroup = -1;
    m_display.clear();
}
