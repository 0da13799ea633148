#include "StoreLock.h"

#include "StandinError.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Short polls first: a writer holds the lock for a few small files only.
constexpr int FirstPollMs = 1;
constexpr int LongestPollMs = 20;

[[noreturn]] void failOn(const QString &path, int error)
{
    const QString reason = error == ELOOP ? QStringLiteral("Sie ist ein symbolischer Verweis.")
                                          : QString::fromLocal8Bit(std::strerror(error));
    fail(QStringLiteral("Kann die Sperre %1 nicht setzen: %2").arg(path, reason));
}
} // namespace

StoreLock::StoreLock(const QString &root, int waitMs)
{
    const QString path = root + QStringLiteral("/store.lock");
    // Whoever can open the file can hold the lock, so only its owner may;
    // and a link planted in its place is not followed to some other file.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        failOn(path, errno);
    // A lock file made before that rule may still be open to others.
    struct stat info {};
    if (::fstat(m_fd, &info) == 0 && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::fchmod(m_fd, 0600);
    const QDeadlineTimer deadline(waitMs);
    int pollMs = FirstPollMs;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || deadline.hasExpired()) {
            ::close(m_fd);
            if (error == EWOULDBLOCK)
                fail(QStringLiteral("Der Speicher %1 ist gesperrt").arg(root));
            failOn(path, error);
        }
        QThread::msleep(std::min<qint64>(pollMs, std::max<qint64>(deadline.remainingTime(), 0)));
        pollMs = std::min(pollMs * 2, LongestPollMs);
    }
}

StoreLock::~StoreLock()
{
    ::close(m_fd); // drops the lock
}
