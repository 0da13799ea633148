#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes so that a crash leaves either the
// old file or the whole new one: a temporary file beside it, flushed to
// disk, renamed over the old name, and the folder flushed too. Raises
// StandinError on failure; the old file then stays as it was.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// Benchmarks switch syncing off, so that the disk does not hide the cost
// of the server's callers: files are still replaced whole by a rename, but
// nothing waits for the disk.
void setSyncToDisk(bool sync);

// Flushes a folder's entries (new, renamed or removed names) to disk.
void syncDirectory(const QString &path);
