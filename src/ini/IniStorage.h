#pragma once

#include <QByteArray>

#include <optional>

// The disk side of the INI layer: reading a file whole, and the two ways
// of writing it so that it is never torn and is on disk when the call
// returns. One implementation per platform.

// What tells one state of a file from another: an outside change alters
// at least one of these.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

struct FileContent
{
    enum class State { Missing, Present, Unreadable };

    State state = State::Missing;
    QByteArray bytes;
    FileStamp stamp;
};

// How long after a file's modification time a further change may still
// get that same time, by the granularity of the file system's clock.
qint64 stampTickNanoseconds(const FileStamp &stamp);

// The file's stamp now; none when it cannot be looked at.
std::optional<FileStamp> fileStampOf(const QByteArray &path);

FileContent readFileContent(const QByteArray &path);

// Whether every way of writing may write the file now. A whole write needs
// the folder (for the temporary file and the rename) and, for a file that
// is there, write bits on it (a file without them is read-only for root
// too), the right to write it, and the right to give the new file the old
// one's owner and group. The writes in place ask the same, so that a file
// is written in every way or in none.
bool mayReplaceFile(const QByteArray &path);

// Writes bytes into a new file beside the old one and renames it over the
// old one, keeping the old file's owner, group and permission bits. False
// on failure, and when mayReplaceFile() says no, with the old file as it
// was. *stamp gets the new file's stamp.
bool replaceFileContent(const QByteArray &path, const QByteArray &bytes, FileStamp *stamp);

// Removes what killed writes of the file left behind.
void removeLeftoversOf(const QByteArray &path);

enum class InPlaceResult { Written, Stale, Failed };

// Overwrites oldBytes at offset by newBytes of the same length with one
// write, provided the file still has the stamp expected and holds oldBytes
// there (else Stale, nothing written); Failed when mayReplaceFile() says
// no. *stamp gets the file's new stamp.
InPlaceResult overwriteInPlace(const QByteArray &path, const FileStamp &expected, qint64 offset,
                               const QByteArray &oldBytes, const QByteArray &newBytes,
                               FileStamp *stamp);

// Adds bytes at the end of the file with one write, provided the file still
// has the stamp expected (else Stale, nothing written); Failed when
// mayReplaceFile() says no. A failed write is
// cut off again, so that the file keeps its old bytes. *stamp gets the
// file's new stamp. A crash in the middle may leave any first part of the
// bytes, or NULs in place of some of them, at the end of the old file.
InPlaceResult appendInPlace(const QByteArray &path, const FileStamp &expected,
                            const QByteArray &bytes, FileStamp *stamp);

// Whether the file still has the stamp and exactly these bytes; cheaper
// than reading it into a new buffer, since it stops at the first change.
bool holdsBytes(const QByteArray &path, const FileStamp &stamp, const QByteArray &bytes);

// The largest range that one write changes without a risk of tearing.
constexpr qint64 AtomicWriteBlock = 512;
