#include "BusServerStart.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Reads what the server writes up to its line break; empty when it closes
// the pipe without one or the deadline passes.
QByteArray readReadyLine(int fd, const QDeadlineTimer &deadline)
{
    QByteArray line;
    while (!line.endsWith('\n')) {
        pollfd waiting{fd, POLLIN, 0};
        const int polled = ::poll(&waiting, 1, int(deadline.remainingTime()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        line.append(buffer, got);
    }
    return line;
}

// The pipe ended early unless the deadline passed: the server is ending.
QString whyNotReady(QProcess &server, const QDeadlineTimer &deadline)
{
    if (deadline.hasExpired())
        return QStringLiteral("%1 did not take its bus name in time").arg(server.program());
    server.waitForFinished(10'000);
    return QStringLiteral("%1 ended before it took its bus name (exit code %2)")
        .arg(server.program())
        .arg(server.exitCode());
}
} // namespace

QString startBusServer(QProcess &server, qint64 processGroup, int timeoutMs)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return QStringLiteral("no pipe for %1").arg(server.program());
    const int readEnd = ends[0];
    const int writeEnd = ends[1];
    server.setArguments(server.arguments() << QStringLiteral("--ready-fd") << QString::number(writeEnd));
    // Only the server keeps the write end open: the pipe ends when it does.
    server.setChildProcessModifier([processGroup, writeEnd] {
        if (processGroup >= 0)
            ::setpgid(0, pid_t(processGroup));
        ::fcntl(writeEnd, F_SETFD, 0);
    });
    const QDeadlineTimer deadline(timeoutMs);
    server.start();
    const bool started = server.waitForStarted();
    ::close(writeEnd);
    const QByteArray line = started ? readReadyLine(readEnd, deadline) : QByteArray();
    ::close(readEnd);
    if (!started)
        return QStringLiteral("cannot start %1: %2").arg(server.program(), server.errorString());
    return line == "ready\n" ? QString() : whyNotReady(server, deadline);
}
