#include "platform/IniStorage.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
FileStamp stampFrom(const struct stat &info)
{
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

// Closes the descriptor however the function that opened it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // close() reports errors of delayed writes; they must not pass unseen.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool readAll(int fd, QByteArray *bytes, qint64 sizeHint)
{
    bytes->clear();
    bytes->reserve(sizeHint + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            bytes->append(buffer, got);
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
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

// A link is followed, so that its target gets the new content and the
// link stays a link.
QByteArray fileToReplace(const QString &path)
{
    QByteArray target = QFile::encodeName(path);
    struct stat info;
    if (::lstat(target.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char *real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return target;
}

QByteArray folderOfFile(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : file.left(slash);
}

// A new file beside target, open for writing; mode 0666 less the umask,
// as any new file of the process.
int createTemporaryBeside(const QByteArray &target, QByteArray *tempName)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray prefix = target.left(slash + 1) + '.' + target.mid(slash + 1) + '.';
    for (int attempt = 0; attempt < 16; ++attempt) {
        *tempName = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::open(tempName->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool takeOverOwnerAndMode(int fd, const struct stat &old)
{
    // Only a privileged process may give a file away; otherwise the new
    // file is ours, as the old one was when we may write it.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        return false;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool writeTemporary(const QByteArray &target, const QByteArray &tempName, int fd,
                    const QByteArray &bytes, const struct stat *old)
{
    Descriptor file(fd);
    if (old && !takeOverOwnerAndMode(fd, *old))
        return false;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0 || !file.close())
        return false;
    return ::rename(tempName.constData(), target.constData()) == 0;
}

// Makes the rename itself lasting. Its failure is not reported: the new
// content is in place already, and a write error would claim otherwise.
void syncFolder(const QByteArray &folder)
{
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        ::fsync(dir.get());
}
} // namespace

qint64 stampTickNanoseconds(const FileStamp &stamp)
{
    // Whole seconds: a file system that keeps no more (FAT keeps two).
    if (stamp.modifiedNanoseconds == 0)
        return 2000000000;
    // Finer file systems take their times from the kernel's coarse clock.
    struct timespec resolution {};
    ::clock_getres(CLOCK_REALTIME_COARSE, &resolution);
    const qint64 tick = qint64(resolution.tv_sec) * 1000000000 + resolution.tv_nsec;
    return qMax<qint64>(2 * tick, 20000000);
}

std::optional<FileStamp> fileStampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return stampFrom(info);
}

FileContent readFileContent(const QString &path)
{
    FileContent content;
    // Non-blocking, so that a FIFO in the file's place cannot hang the open.
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        content.state = missing ? FileContent::State::Missing : FileContent::State::Unreadable;
        return content;
    }
    content.state = FileContent::State::Unreadable;
    struct stat before;
    struct stat after;
    // A file changed while it was read is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode))
            return content;
        if (::lseek(file.get(), 0, SEEK_SET) != 0 || !readAll(file.get(), &content.bytes, before.st_size)
            || ::fstat(file.get(), &after) != 0)
            return content;
        if (stampFrom(before) == stampFrom(after) && after.st_size == content.bytes.size())
            break;
    }
    content.state = FileContent::State::Present;
    content.stamp = stampFrom(after);
    return content;
}

bool replaceFileContent(const QString &path, const QByteArray &bytes, FileStamp *stamp)
{
    const QByteArray target = fileToReplace(path);
    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    // A rename would replace a read-only file too; it must stay as it is.
    if (exists && (!S_ISREG(old.st_mode) || ::access(target.constData(), W_OK) != 0))
        return false;
    QByteArray tempName;
    const int fd = createTemporaryBeside(target, &tempName);
    if (fd < 0)
        return false;
    if (!writeTemporary(target, tempName, fd, bytes, exists ? &old : nullptr)) {
        ::unlink(tempName.constData());
        return false;
    }
    syncFolder(folderOfFile(target));
    struct stat info;
    *stamp = ::stat(target.constData(), &info) == 0 ? stampFrom(info) : FileStamp{};
    return true;
}

InPlaceResult overwriteInPlace(const QString &path, const FileStamp &expected, qint64 offset,
                               const QByteArray &oldBytes, const QByteArray &newBytes,
                               FileStamp *stamp)
{
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    if (!file.isOpen())
        return InPlaceResult::Failed;
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || stampFrom(info) != expected)
        return InPlaceResult::Stale;
    QByteArray present(oldBytes.size(), Qt::Uninitialized);
    if (::pread(file.get(), present.data(), size_t(present.size()), offset) != present.size()
        || present != oldBytes)
        return InPlaceResult::Stale;
    if (::pwrite(file.get(), newBytes.constData(), size_t(newBytes.size()), offset) != newBytes.size()
        || ::fdatasync(file.get()) != 0 || ::fstat(file.get(), &info) != 0 || !file.close())
        return InPlaceResult::Failed;
    *stamp = stampFrom(info);
    return InPlaceResult::Written;
}

InPlaceResult appendInPlace(const QString &path, const FileStamp &expected, const QByteArray &bytes,
                            FileStamp *stamp)
{
    Descriptor file(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (!file.isOpen())
        return InPlaceResult::Failed;
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || stampFrom(info) != expected)
        return InPlaceResult::Stale;
    const off_t oldSize = info.st_size;
    if (::pwrite(file.get(), bytes.constData(), size_t(bytes.size()), oldSize) != bytes.size()
        || ::fdatasync(file.get()) != 0) {
        if (::ftruncate(file.get(), oldSize) == 0)
            ::fdatasync(file.get());
        return InPlaceResult::Failed;
    }
    if (::fstat(file.get(), &info) != 0 || !file.close())
        return InPlaceResult::Failed;
    *stamp = stampFrom(info);
    return InPlaceResult::Written;
}

bool holdsBytes(const QString &path, const FileStamp &stamp, const QByteArray &bytes)
{
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || stampFrom(info) != stamp
        || info.st_size != bytes.size())
        return false;
    char buffer[65536];
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || got > bytes.size() - offset
            || std::memcmp(buffer, bytes.constData() + offset, size_t(got)) != 0)
            return false;
        offset += got;
    }
    // Bytes added behind the reader's back since the fstat.
    return ::read(file.get(), buffer, 1) == 0;
}
