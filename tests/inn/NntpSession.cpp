/*
 * Speaks NNTP over a blocking socket, one request and one answer at a time. Commands are written
 * as a line and answered by a status line; where the status announces data, the same method reads
 * it to the closing dot before returning. This keeps the stream in step: an unread line would be
 * taken for the answer to the next command. Sending doubles leading dots and reading removes them,
 * so callers see plain article text. Timeouts and, in the methods that return parsed data,
 * unexpected codes raise HarnessError.
 */
#include "NntpSession.h"

#include "ProcessRun.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// Limits each single wait, not a whole answer; a long article may take longer as long as data
// keeps coming.
constexpr int TimeoutMs = 30'000;
const QByteArray Crlf = QByteArrayLiteral("\r\n");
} // namespace

NntpSession::NntpSession(const QString &host, quint16 port)
{
    m_socket->connectToHost(host, port);
    if (!m_socket->waitForConnected(TimeoutMs))
        throw HarnessError(QStringLiteral("NNTP: cannot connect to %1:%2: %3").arg(host).arg(port).arg(m_socket->errorString()));
    // The server speaks first. Its greeting must be taken off the stream here, or the first
    // command would get it as its answer.
    m_greeting = readLine();
}

QByteArray NntpSession::readLine()
{
    while (!m_socket->canReadLine()) {
        // INN sends a status line and the data after it in two writes,
        // the second held back until the first is acknowledged; an
        // acknowledgement delayed by the usual 40 ms would cost that much
        // per article. The flag does not last, so it is set before each wait.
        const int on = 1;
        ::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        if (!m_socket->waitForReadyRead(TimeoutMs))
            throw HarnessError(QStringLiteral("NNTP: no answer: %1").arg(m_socket->errorString()));
    }
    QByteArray line = m_socket->readLine();
    // canReadLine() guarantees a closing newline, so one byte can go even without a carriage
    // return.
    line.chop(line.endsWith(Crlf) ? 2 : 1);
    return line;
}

QByteArray NntpSession::readMultiline()
{
    QByteArray text;
    for (;;) {
        QByteArray line = readLine();
        // The end is tested before a dot is removed. A text line "." arrives as ".." and so
        // becomes "." below without ending the text.
        if (line == ".")
            return text;
        if (line.startsWith('.'))
            line.remove(0, 1);
        text += line + Crlf;
    }
}

QByteArray NntpSession::command(const QByteArray &line)
{
    m_socket->write(line + Crlf);
    return readLine();
}

QByteArray NntpSession::enterReaderMode()
{
    return command("MODE READER");
}

QByteArray NntpSession::login(const QByteArray &user, const QByteArray &password)
{
    const QByteArray answer = command("AUTHINFO USER " + user);
    // The password goes out only when the server asks for it with 381. Otherwise the answer to the
    // user name is returned, so the caller's code may come from either step.
    return code(answer) == 381 ? command("AUTHINFO PASS " + password) : answer;
}

NntpSession::GroupState NntpSession::group(const QByteArray &name)
{
    const QByteArray answer = command("GROUP " + name);
    const QByteArrayList fields = answer.split(' ');
    if (code(answer) != 211 || fields.size() < 4)
        throw HarnessError(QStringLiteral("NNTP: GROUP %1: %2").arg(QString::fromLatin1(name), QString::fromLatin1(answer)));
    // An answer like "211 2 1 3 de.test" gives count 2, low 1 and high 3; the code in field 0 is
    // skipped.
    return {fields[1].toLongLong(), fields[2].toLongLong(), fields[3].toLongLong()};
}

QList<qint64> NntpSession::articleNumbers(const QByteArray &group)
{
    const QByteArray answer = command("LISTGROUP " + group);
    if (code(answer) != 211)
        throw HarnessError(QStringLiteral("NNTP: LISTGROUP %1: %2").arg(QString::fromLatin1(group), QString::fromLatin1(answer)));
    QList<qint64> numbers;
    // Numbers 1 and 3 arrive as "1\r\n3\r\n" and split into "1\r", "3\r" and an empty piece, hence
    // the trimming and the skip.
    for (const QByteArray &line : readMultiline().split('\n')) {
        if (!line.trimmed().isEmpty())
            numbers.append(line.trimmed().toLongLong());
    }
    return numbers;
}

// The number counts within the group selected on this connection, so group() or articleNumbers()
// must come first. A gap (423) gives nullopt; other refusals throw, so they cannot pass for a gap.
std::optional<QByteArray> NntpSession::article(qint64 number)
{
    const QByteArray answer = command("ARTICLE " + QByteArray::number(number));
    if (code(answer) == 423)
        return std::nullopt;
    if (code(answer) != 220)
        throw HarnessError(QStringLiteral("NNTP: ARTICLE %1: %2").arg(number).arg(QString::fromLatin1(answer)));
    return readMultiline();
}

QByteArrayList NntpSession::groupNames()
{
    const QByteArray answer = command("LIST ACTIVE");
    if (code(answer) != 215)
        throw HarnessError(QStringLiteral("NNTP: LIST ACTIVE: %1").arg(QString::fromLatin1(answer)));
    QByteArrayList names;
    for (const QByteArray &line : readMultiline().split('\n')) {
        if (!line.isEmpty())
            names.append(line.left(line.indexOf(' ')));
    }
    return names;
}

void NntpSession::sendText(const QByteArray &article)
{
    QByteArray wire;
    wire.reserve(article.size() + article.size() / 32 + 8);
    QByteArray text = article;
    // Without this the split would yield an empty last piece and add a blank line to the article.
    if (text.endsWith('\n'))
        text.chop(1);
    for (QByteArray line : text.split('\n')) {
        // Lines ending in LF or CRLF both leave as CRLF, so an article fed with bare LF reads back
        // changed.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('.'))
            wire += '.';
        wire += line + Crlf;
    }
    wire += "." + Crlf;
    m_socket->write(wire);
}

// Returns the refusal or the final verdict, whichever comes last. The text may follow only after
// 335; otherwise the server would read it as commands.
QByteArray NntpSession::ihave(const QByteArray &messageId, const QByteArray &article)
{
    const QByteArray answer = command("IHAVE " + messageId);
    if (code(answer) != 335)
        return answer;
    sendText(article);
    return readLine();
}

QByteArray NntpSession::post(const QByteArray &article)
{
    const QByteArray answer = command("POST");
    if (code(answer) != 340)
        return answer;
    sendText(article);
    return readLine();
}

// Finds the earlier of the two kinds of blank line, so a CRLF pair inside the body of an LF
// article is not taken for the end of its head. Gives -1 when there is neither.
qsizetype NntpSession::headEnd(const QByteArray &article)
{
    const qsizetype crlf = article.indexOf("\r\n\r\n");
    const qsizetype lf = article.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf;
    return lf;
}

QByteArray NntpSession::bodyOf(const QByteArray &article)
{
    const qsizetype end = headEnd(article);
    if (end < 0)
        return article;
    // Skips the blank line in the form found: four bytes for CRLF, two for LF.
    return article.mid(end + (article.mid(end, 4) == "\r\n\r\n" ? 4 : 2));
}

QByteArray NntpSession::header(const QByteArray &article, const QByteArray &name)
{
    // The colon is part of the comparison, so "Path" does not match a longer name that begins with
    // it. The first match wins, and a missing header gives the same empty result as an empty one.
    const QByteArray wanted = name.toLower() + ':';
    for (QByteArray line : article.left(headEnd(article)).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.toLower().startsWith(wanted))
            return line.mid(wanted.size()).trimmed();
    }
    return {};
}
