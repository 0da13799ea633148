#include "ini/InstallationLock.h"

#include "platform/Error.h"
#include "platform/NativePath.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Short polls first: a save holds the lock for one small write only.
constexpr int FirstPollMs = 1;
constexpr int LongestPollMs = 50;

// Never through a link, and never blocking on a FIFO put in its place.
constexpr int OpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// flock() needs no write access, so a lock file that a run may only read
// serves as well; only a missing one is created. *creating tells which of
// the two failed.
int openLockFile(const QByteArray &path, bool *creating)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        *creating = false;
        const int fd = ::open(path.constData(), OpenFlags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        *creating = true;
        const int created = ::open(path.constData(), OpenFlags | O_CREAT | O_EXCL, 0600);
        if (created >= 0 || errno != EEXIST)
            return created;
    }
    return -1;
}
} // namespace

InstallationLock::InstallationLock(const QString &iniPath)
    : InstallationLock(nativePath(iniPath))
{
}

InstallationLock::InstallationLock(const QByteArray &iniPath)
    : m_iniPath(absolutePath(iniPath)), m_path(pathFor(m_iniPath))
{
    bool creating = false;
    const int fd = openLockFile(m_path, &creating);
    // A folder that takes no new file takes no new INI file either: that
    // is the INI file's own write error.
    if (fd < 0 && creating)
        throw Error(QStringLiteral("Kann nicht nach %1 schreiben").arg(shownPath(m_iniPath)));
    if (fd < 0)
        fail(QStringLiteral("lässt sich nicht öffnen"), errno);
    struct stat info;
    const bool statOk = ::fstat(fd, &info) == 0;
    const int statError = errno;
    if (!statOk || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (!statOk)
            fail(QStringLiteral("lässt sich nicht prüfen"), statError);
        throw Error(QStringLiteral("Kann nicht nach %1 schreiben: die Sperrdatei %2 ist keine gewöhnliche Datei")
                        .arg(shownPath(m_iniPath), shownPath(m_path)));
    }
    m_fd = fd;
}

InstallationLock::~InstallationLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray InstallationLock::pathFor(const QByteArray &iniPath)
{
    return iniPath + ".lock";
}

bool InstallationLock::tryTake()
{
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            fail(QStringLiteral("lässt sich nicht sperren"), errno);
    }
}

bool InstallationLock::takeWithin(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    int pollMs = FirstPollMs;
    while (!tryTake()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(std::min<qint64>(pollMs, std::max<qint64>(deadline.remainingTime(), 0)));
        pollMs = std::min(pollMs * 2, LongestPollMs);
    }
    return true;
}

void InstallationLock::fail(const QString &what, int error) const
{
    throw Error(QStringLiteral("Kann nicht nach %1 schreiben: die Sperrdatei %2 %3 (%4)")
                    .arg(shownPath(m_iniPath), shownPath(m_path), what,
                         QString::fromLocal8Bit(std::strerror(error))));
}
