/*
 * Replaces a file by filling a temporary beside it and renaming that over the target, and clears
 * away temporaries whose writer died. Both jobs build names with the same helpers, so the cleaner
 * looks for the very pattern the writer creates. They meet through flock(): the writer keeps its
 * descriptor open and locked until the rename is done, and the cleaner deletes a file after
 * getting that lock itself. The kernel drops the lock when a process ends, which is how a leftover
 * differs from a file still being written.
 */
#include "platform/WholeFileWrite.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc". The root needs its own
// case, since cutting before its slash would leave an empty path.
QByteArray folderPart(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole path is the name.
QByteArray namePart(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray temporaryPrefix(const QByteArray &path)
{
    return '.' + namePart(path) + '.';
}

const QByteArray TemporarySuffix = QByteArrayLiteral(".tmp");

bool isTemporaryName(const QByteArray &name, const QByteArray &prefix)
{
    if (!name.startsWith(prefix) || !name.endsWith(TemporarySuffix))
        return false;
    const QByteArray middle = name.sliced(prefix.size()).chopped(TemporarySuffix.size());
    // Digits and small letters are what QByteArray::number() writes in base 36. For "a.ini", the
    // name ".a.ini.3k9z.tmp" passes, while ".a.ini.Backup.tmp" fails on its capital B and is left
    // alone.
    return !middle.isEmpty()
           && std::all_of(middle.cbegin(), middle.cend(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write() may take fewer bytes than offered: if it takes 4096 of 10000, the next round offers
    // the remaining 5904. A signal before any byte was written just repeats the round, and a
    // result of 0 counts as failure so that the loop cannot spin. Empty content succeeds without a
    // write.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// A new, locked file beside path that only its owner may read.
int createTemporary(const QByteArray &path, QByteArray *tempName)
{
    const QByteArray prefix = folderPart(path) + '/' + temporaryPrefix(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        *tempName = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + TemporarySuffix;
        // O_EXCL refuses a name that exists, even as a symbolic link, so no other file is opened
        // or cut short here.
        const int fd = ::open(tempName->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        // A name clash is worth another random name; other errors, such as a missing folder, would
        // only repeat.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool takeOwner(int fd, const std::optional<FileOwner> &owner)
{
    if (!owner)
        return true;
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    if (info.st_uid == owner->user && info.st_gid == owner->group)
        return true;
    return ::fchown(fd, owner->user, owner->group) == 0;
}

// Makes the rename itself lasting. Its failure is not reported: the new
// content is in place already, and a write error would claim otherwise.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

unsigned int umaskFromStatus()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // A blank line still holds its line break, so an empty result means the end of the file or
        // a read error.
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            bool ok = false;
            // The value is octal: "Umask: 0022" gives 18, which is 022. Other lines leave ok false
            // and the search goes on.
            const unsigned int mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
            if (ok)
                return mask;
        }
    }
    // Asking umask() means setting it for a moment.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
} // namespace

unsigned int newFileMode()
{
    // A umask of 022 gives 0644.
    return 0666 & ~umaskFromStatus();
}

// The steps form one chain that stops at the first failure, with the rename last, so path holds
// either the old content or the complete new one. The owner is set before the mode because
// changing it can clear set-ID bits. The mode widens access only once the content is written.
bool writeFileWhole(const QByteArray &path, const QByteArray &bytes, unsigned int mode,
                         const std::optional<FileOwner> &owner)
{
    QByteArray tempName;
    const int fd = createTemporary(path, &tempName);
    if (fd < 0)
        return false;
    // The lock lasts until the rename is done: close() comes last. Errors
    // of delayed writes come out of fsync(), which runs before.
    const bool renamed = takeOwner(fd, owner) && writeAll(fd, bytes) && ::fchmod(fd, mode) == 0
                         && ::fsync(fd) == 0 && ::rename(tempName.constData(), path.constData()) == 0;
    if (!renamed)
        ::unlink(tempName.constData());
    ::close(fd);
    if (renamed)
        syncFolder(folderPart(path));
    return renamed;
}

void removeLeftoverTemporaries(const QByteArray &path)
{
    const QByteArray folder = folderPart(path);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = temporaryPrefix(path);
    while (const struct dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name, prefix))
            continue;
        // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from waiting
        // on a pipe that happens to have such a name.
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // opened describes the file behind the descriptor, named whatever the folder entry points
        // to now. If a writer renames its file in between, the entry is gone, fstatat() fails and
        // nothing is deleted.
        struct stat opened;
        struct stat named;
        // The file opened must still be the file of that name when it goes.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}
