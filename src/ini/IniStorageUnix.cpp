/*
 * Reads and writes a file through POSIX calls, either replacing it whole or editing it in place. A
 * read hands out the bytes with a stamp built from stat data; the edits in place take such a stamp
 * back and write nothing when the file on disk no longer matches it. Both ways of writing pass the
 * same permission check first, and a successful write yields the stamp that the next edit can
 * expect. No state is kept here between calls.
 */
#include "ini/IniStorage.h"

#include "platform/WholeFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
// Device and inode are included so that another file renamed into place is told apart even when
// size and time agree.
FileStamp stampFrom(const struct stat &info)
{
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

// Closes the descriptor however the function that opened it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same number twice, perhaps after the system had given it to another
    // file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // close() reports errors of delayed writes; they must not pass unseen.
    bool close()
    {
        const int fd = m_fd;
        // Cleared before the call, so that the destructor does not close the number again even
        // when close() fails.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Reads to the end of the file, not to sizeHint, which only sizes the buffer: a file that has
// grown is still taken whole. Reading starts at the current offset, so a caller that reads again
// must seek first.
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

// A link is followed, so that its target gets the new content and the
// link stays a link.
QByteArray fileToReplace(const QByteArray &path)
{
    QByteArray target = path;
    struct stat info;
    if (::lstat(target.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // realpath() allocates its result, which is freed once copied. When it fails, the path
        // itself stays the target.
        if (char *real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return target;
}

// "a/b.ini" gives "a", "b.ini" gives "." and "/b.ini" gives "/", where cutting at the slash would
// leave an empty name.
QByteArray folderOfFile(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : file.left(slash);
}

bool isOwnGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    // Size 0 only asks for the number of supplementary groups. The effective group is tested
    // before, because this list need not contain it.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(qMax(count, 0)));
    if (count <= 0 || ::getgroups(count, groups.data()) != count)
        return false;
    return std::find(groups.cbegin(), groups.cend(), group) != groups.cend();
}

// Only a privileged process may give a file to another user; a group of
// its own any owner may give.
bool mayKeepOwner(const struct stat &file, const struct stat &folder)
{
    if (::geteuid() == 0)
        return true;
    if (file.st_uid != ::geteuid())
        return false;
    // In a folder with the set-group-ID bit a new file takes the folder's group, so the process
    // need not belong to that group.
    const bool folderGivesGroup = (folder.st_mode & S_ISGID) && folder.st_gid == file.st_gid;
    return folderGivesGroup || isOwnGroup(file.st_gid);
}
} // namespace

namespace {
// Opens the file for an edit in place when the process may replace it and
// it is still the file of that stamp; otherwise answers why not.
std::optional<InPlaceResult> openUnchanged(const QByteArray &path, int flags, const FileStamp &expected,
                                           Descriptor *file, struct stat *info)
{
    // Asked first, so that a file that may not be written answers Failed even when it has changed
    // as well.
    if (!mayReplaceFile(path))
        return InPlaceResult::Failed;
    file->reset(::open(path.constData(), flags | O_CLOEXEC));
    if (!file->isOpen())
        return InPlaceResult::Failed;
    // The stamp comes from the open descriptor, not from the path, so that the check and the
    // caller's write concern the same file even if the path is renamed meanwhile.
    if (::fstat(file->get(), info) != 0 || stampFrom(*info) != expected)
        return InPlaceResult::Stale;
    return std::nullopt;
}
} // namespace

bool mayReplaceFile(const QByteArray &path)
{
    const QByteArray target = fileToReplace(path);
    const QByteArray folder = folderOfFile(target);
    struct stat folderInfo;
    if (::stat(folder.constData(), &folderInfo) != 0
        || ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    struct stat info;
    // A missing file may be created, since its folder has passed the test above; any other stat()
    // error refuses.
    if (::stat(target.constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && (info.st_mode & 0222) != 0
           && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) == 0 && mayKeepOwner(info, folderInfo);
}

void removeLeftoversOf(const QByteArray &path)
{
    removeLeftoverTemporaries(fileToReplace(path));
}

qint64 stampTickNanoseconds(const FileStamp &stamp)
{
    // Whole seconds: a file system that keeps no more (FAT keeps two).
    if (stamp.modifiedNanoseconds == 0)
        return 2000000000;
    // Finer file systems take their times from the kernel's coarse clock.
    struct timespec resolution {};
    ::clock_getres(CLOCK_REALTIME_COARSE, &resolution);
    // Two ticks, but at least 20 ms: a 4 ms clock gives 8 ms and so 20 ms, a 15 ms clock gives 30
    // ms. If the clock query fails, the zeroed struct leads to the minimum.
    const qint64 tick = qint64(resolution.tv_sec) * 1000000000 + resolution.tv_nsec;
    return qMax<qint64>(2 * tick, 20000000);
}

std::optional<FileStamp> fileStampOf(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return stampFrom(info);
}

FileContent readFileContent(const QByteArray &path)
{
    FileContent content;
    // Non-blocking, so that a FIFO in the file's place cannot hang the open.
    Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        // ENOTDIR means that a part of the path is no folder, so the file cannot exist there
        // either.
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        content.state = missing ? FileContent::State::Missing : FileContent::State::Unreadable;
        return content;
    }
    // Set ahead, so that each early return below reports Unreadable.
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

bool replaceFileContent(const QByteArray &path, const QByteArray &bytes, FileStamp *stamp)
{
    if (!mayReplaceFile(path))
        return false;
    const QByteArray target = fileToReplace(path);
    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    // The mask strips the file type and keeps the permission, set-ID and sticky bits.
    const unsigned int mode = exists ? old.st_mode & 07777 : newFileMode();
    const std::optional<FileOwner> owner = exists ? std::optional(FileOwner{old.st_uid, old.st_gid}) : std::nullopt;
    if (!writeFileWhole(target, bytes, mode, owner))
        return false;
    // The new content is already in place here, so a failing stat() yields a zeroed stamp but
    // still the answer true.
    struct stat info;
    *stamp = ::stat(target.constData(), &info) == 0 ? stampFrom(info) : FileStamp{};
    return true;
}

InPlaceResult overwriteInPlace(const QByteArray &path, const FileStamp &expected, qint64 offset,
                               const QByteArray &oldBytes, const QByteArray &newBytes,
                               FileStamp *stamp)
{
    Descriptor file;
    struct stat info;
    if (const std::optional<InPlaceResult> refused = openUnchanged(path, O_RDWR, expected, &file, &info))
        return *refused;
    QByteArray present(oldBytes.size(), Qt::Uninitialized);
    // A change within one clock tick can leave the stamp as it was, so the old bytes are compared
    // too. A short read also counts as Stale.
    if (::pread(file.get(), present.data(), size_t(present.size()), offset) != present.size()
        || present != oldBytes)
        return InPlaceResult::Stale;
    // newBytes must be as long as oldBytes, or it would reach bytes that were not compared.
    // fstat() follows the write, so that the stamp holds the new modification time.
    if (::pwrite(file.get(), newBytes.constData(), size_t(newBytes.size()), offset) != newBytes.size()
        || ::fdatasync(file.get()) != 0 || ::fstat(file.get(), &info) != 0 || !file.close())
        return InPlaceResult::Failed;
    *stamp = stampFrom(info);
    return InPlaceResult::Written;
}

InPlaceResult appendInPlace(const QByteArray &path, const FileStamp &expected, const QByteArray &bytes,
                            FileStamp *stamp)
{
    Descriptor file;
    struct stat info;
    if (const std::optional<InPlaceResult> refused = openUnchanged(path, O_WRONLY, expected, &file, &info))
        return *refused;
    // Filled in by openUnchanged(), so this is the size in the expected stamp: the place to append
    // at and to cut back to.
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

bool holdsBytes(const QByteArray &path, const FileStamp &stamp, const QByteArray &bytes)
{
    Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
        // The length is tested before memcmp(), which would otherwise run past the end of bytes:
        // with 10 bytes left and 12 read, the file has grown and the answer is false.
        if (got <= 0 || got > bytes.size() - offset
            || std::memcmp(buffer, bytes.constData() + offset, size_t(got)) != 0)
            return false;
        offset += got;
    }
    // Bytes added behind the reader's back since the fstat.
    return ::read(file.get(), buffer, 1) == 0;
}
