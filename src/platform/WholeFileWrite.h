#pragma once

#include <QByteArray>

#include <optional>

// Writing a file whole, so that a crash or a full disk never leaves it torn:
// the bytes go into a temporary file beside it, which is then renamed over
// it. Paths are the bytes the system uses, which need not be UTF-8.
// QSaveFile does the same elsewhere; it is not used here because it takes
// a QString path, which cannot hold every byte path, and does not keep a
// file's owner or set a mode the umask would narrow.

struct FileOwner
{
    unsigned int user = 0;
    unsigned int group = 0;
};

// Writes bytes into a new file ".<name>.<random>.tmp" beside path, readable
// by its owner only while it is written; then gives it mode (and owner,
// where given), makes it lasting and renames it over path. False on failure,
// with path as it was and no temporary file left. While the temporary file
// exists it is locked, so that removeLeftoverTemporaries() leaves it alone.
bool writeFileWhole(const QByteArray &path, const QByteArray &bytes, unsigned int mode,
                         const std::optional<FileOwner> &owner);

// Removes the temporary files of writeFileWhole() for path that a
// killed process left: only names of that pattern, only regular files of
// this user, never a symbolic link, never one that a live write holds.
void removeLeftoverTemporaries(const QByteArray &path);

// The mode a new file of the process gets: 0666 less the umask.
unsigned int newFileMode();
