/*
 * Provides the steps that the bare NNTP clients share: reading the list of pairs, connecting,
 * checking status lines and rewriting an article for its target. Failures end the program through
 * die(), so callers get only usable results and check nothing themselves.
 */
#include "BareNntp.h"

#include "DerivedMessageId.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

void die(const QByteArray &text)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.constData());
    std::exit(1);
}

int statusCode(const QByteArray &line)
{
    return parseStatusLine(line).code;
}

void expectStatus(const QByteArray &status, int code)
{
    if (statusCode(status) != code)
        die("unexpected answer: " + status);
}

QList<CopyPair> readPairs(const char *path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        die("cannot read the pairs");
    QList<CopyPair> pairs;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Skips whatever is not exactly two fields, such as the empty piece after the last line
        // end.
        if (fields.size() == 2)
            pairs.append({fields[0], fields[1]});
    }
    return pairs;
}

int connectTo(const char *host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    if (fd < 0 || ::inet_pton(AF_INET, host, &address.sin_addr) != 1
        || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        die("cannot connect");
    // Without this, a short command could be held back until earlier data is acknowledged, and
    // that delay would be timed as well.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void acknowledgeAtOnce(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Rebuilds the head line by line in its old order and leaves the body untouched. id is set only
// when a Message-ID line is met.
QByteArray prepared(const QByteArray &article, const QByteArray &target, QByteArray &id)
{
    const qsizetype headEnd = article.indexOf("\r\n\r\n");
    QByteArray head;
    for (QByteArray line : article.left(headEnd).split('\n')) {
        // Splitting at LF leaves the CR on each line but the last, whose line end lies beyond
        // headEnd.
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray field = line.left(line.indexOf(':')).toLower();
        if (field == "xref")
            continue;
        if (field == "newsgroups") {
            head += "Newsgroups: " + target + "\r\n";
        } else if (field == "message-id") {
            // "Message-ID:" is 11 characters long; trimming removes the space after it.
            const QByteArray old = line.mid(11).trimmed();
            id = derivedMessageId(QString::fromUtf8(target), old);
            head += "Message-ID: " + id + "\r\nX-Original-Message-ID: " + old + "\r\n";
        } else {
            head += line + "\r\n";
        }
    }
    // Each head line already ends in CR LF, so only the first CR LF of the four bytes is skipped;
    // the second remains as the empty line before the body.
    return head + article.mid(headEnd + 2);
}
