#pragma once

#include "NntpCodes.h"
#include "NntpWire.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// What both bare NNTP clients do as trovale and tessaro-nntp do: connect,
// and turn an article read from a source group into the one stored in the
// target. The wire's text forms are the bridge's own (NntpWire.h).

// Ends the program with "<program>: <text>" on standard error.
[[noreturn]] void die(const QByteArray &text);

struct CopyPair
{
    QByteArray target;
    QByteArray source;
};

// The code of a status line; 0 for a line that is none.
int statusCode(const QByteArray &line);

// Ends the program unless the status line has that code.
void expectStatus(const QByteArray &status, int code);

// The pairs of the pass from a file of "target<TAB>source" lines, in order.
QList<CopyPair> readPairs(const char *path);

// A connected TCP socket to HOST (an IPv4 address) and PORT, TCP_NODELAY set.
int connectTo(const char *host, int port);

// Sets TCP_QUICKACK, which the kernel drops again after a while: called
// before each read, every answer is acknowledged at once.
void acknowledgeAtOnce(int fd);

// The article for the target: Newsgroups becomes the target, Xref goes,
// the Message-ID is derived from target and old ID (as the bridge derives
// it, returned in id) and the old one kept beside it.
QByteArray prepared(const QByteArray &article, const QByteArray &target, QByteArray &id);
