#pragma once

#include <QtGlobal>

// How much of one answer the bridge holds at the most: each bound leaves
// room for any healthy server and still keeps a broken one from taking
// unbounded memory.
namespace ReadLimits {
// RFC 3977 allows 512 bytes for a status line.
constexpr qsizetype StatusLine = 64 * 1024;
// libdbus aborts the program on an array of 64 MiB or more; an article
// goes to the caller as one array of bytes.
constexpr qsizetype Article = 64 * 1024 * 1024 - 1;
// LIST ACTIVE of a million groups of usual names stays far below this.
constexpr qsizetype GroupList = 256 * 1024 * 1024;
// Far beyond the head of any article a server takes.
constexpr qsizetype Head = 16 * 1024 * 1024;
// The active lines of the few groups a pattern of one name can match.
constexpr qsizetype ActiveLines = 1024 * 1024;
// What a connection takes from the kernel ahead of its reader: the
// answers read ahead stay in the kernel's buffer and the server's beyond it.
constexpr qint64 SocketBuffer = 256 * 1024;
} // namespace ReadLimits
