#include "NntpConnection.h"

#include "AppError.h"
#include "NntpCodes.h"
#include "NntpRefusal.h"
#include "ReadLimits.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
bool isGreeting(int code)
{
    return code == NntpCode::PostingAllowed || code == NntpCode::PostingProhibited;
}

// A server that writes an answer's status line and its text apart (nnrpd
// does) holds the text back until the status line is acknowledged, and
// the kernel delays that acknowledgement by up to 40 ms: a stall on every
// article. The kernel clears this flag again on its own, so it is set
// before each wait.
void acknowledgeAtOnce(qintptr socket)
{
#ifdef TCP_QUICKACK
    const int on = 1;
    ::setsockopt(int(socket), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    Q_UNUSED(socket);
#endif
}

qsizetype endOfBlockFromLineStart(const QByteArray &bytes)
{
    return bytes.startsWith(".\r\n") || bytes.startsWith(".\n") ? 0 : blockEnd(bytes);
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max()));
}
} // namespace

NntpConnection::NntpConnection(const NntpSettings &settings, Role role) : m_settings(settings), m_role(role)
{
    // Answers sent ahead wait in the kernel beyond this, held back by TCP's
    // flow control, not in the bridge.
    m_socket.setReadBufferSize(ReadLimits::SocketBuffer);
}

bool NntpConnection::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void NntpConnection::open()
{
    close();
    ++m_openings;
    m_streams = false;
    m_socket.connectToHost(m_settings.host, m_settings.port);
    if (!m_socket.waitForConnected(remainingMs(m_deadline))) {
        if (m_deadline.hasExpired())
            timedOut(QStringLiteral("dem Verbindungsaufbau"));
        throw ConnectionLost(QStringLiteral("Keine Verbindung zum Newsserver %1:%2: %3")
                                 .arg(m_settings.host)
                                 .arg(m_settings.port)
                                 .arg(m_socket.errorString()));
    }
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString greeting = QStringLiteral("Begrüßung");
    const NntpReply hello = readStatus(greeting);
    if (!isGreeting(hello.code))
        throw unexpected(greeting, hello);
    if (m_role == Role::Reader) {
        const QString mode = QStringLiteral("MODE READER");
        const NntpReply reader = command("MODE READER", mode);
        if (!isGreeting(reader.code))
            throw unexpected(mode, reader);
    }
    if (m_role == Role::Transit)
        m_streams = offersStreaming();
}

// Any answer but 203 (500 or 501 from a server without streaming) leaves
// IHAVE on this connection.
bool NntpConnection::offersStreaming()
{
    return command("MODE STREAM", QStringLiteral("MODE STREAM")).code == NntpCode::StreamingOk;
}

void NntpConnection::close()
{
    m_socket.abort();
}

NntpReply NntpConnection::command(const QByteArray &line, const QString &label)
{
    const NntpReply reply = exchange(line, label);
    if (reply.code != NntpCode::AuthRequired)
        return reply;
    logIn();
    return exchange(line, label);
}

void NntpConnection::send(const QByteArrayList &lines, const QString &label)
{
    write(lines.join("\r\n") + "\r\n", label);
}

NntpReply NntpConnection::exchange(const QByteArray &line, const QString &label)
{
    write(line + "\r\n", label);
    return readStatus(label);
}

void NntpConnection::logIn()
{
    if (m_settings.user.isEmpty())
        throw AppError(AppError::Kind::Failed,
                       QStringLiteral("Der Newsserver %1:%2 verlangt eine Anmeldung (480); tragen Sie user und "
                                      "password-file in die Konfigurationsdatei der Brücke ein")
                           .arg(m_settings.host)
                           .arg(m_settings.port));
    const QString userLabel = QStringLiteral("AUTHINFO USER");
    const NntpReply user = exchange("AUTHINFO USER " + m_settings.user.toUtf8(), userLabel);
    if (user.code == NntpCode::AuthAccepted)
        return;
    if (user.code != NntpCode::PasswordRequired)
        throw unexpected(userLabel, user);
    const QString passLabel = QStringLiteral("AUTHINFO PASS");
    const NntpReply pass = exchange("AUTHINFO PASS " + m_settings.password.toUtf8(), passLabel);
    if (pass.code != NntpCode::AuthAccepted)
        throw unexpected(passLabel, pass);
}

AppError NntpConnection::unexpected(const QString &label, const NntpReply &reply)
{
    if (!NntpCode::isFailure(reply.code))
        close();
    const AppError error = refusal(label, reply);
    return AppError(error.kind(), masked(error.text()));
}

QString NntpConnection::masked(const QString &text) const
{
    // Not even a server that echoes the command gets the password into a message.
    if (m_settings.password.isEmpty())
        return text;
    QString result = text;
    return result.replace(m_settings.password, QStringLiteral("***"));
}

QByteArray NntpConnection::arrived(qsizetype limit)
{
    if (m_socket.bytesAvailable() < limit && isOpen())
        m_socket.waitForReadyRead(0);
    return m_socket.peek(limit);
}

QByteArray NntpConnection::readBlock(const QString &label, qsizetype limit)
{
    if (std::optional<QByteArray> whole = arrivedBlock(limit))
        return *whole;
    QByteArray block;
    QByteArray line;
    for (;;) {
        // A stuffed line is one byte longer than its text, and CR LF may stand
        // for a bare LF; the line that ends a block full to its limit is ".\r\n".
        const QByteArray wireLine = readLine(label, qMax<qsizetype>(limit - block.size() + 2, 3));
        if (!wireLine.endsWith('\n'))
            throw BlockTooLarge{discardBlock(label, block.size() + wireLine.size(), false), true};
        if (!unstuffLine(wireLine, &line))
            return block;
        if (block.size() + line.size() > limit)
            throw BlockTooLarge{discardBlock(label, block.size() + line.size(), true), true};
        block += line;
    }
}

// The block in one piece, as readBlock() gives it, where it has wholly come
// and fits the limit; otherwise nothing is taken.
std::optional<QByteArray> NntpConnection::arrivedBlock(qsizetype limit)
{
    // Most blocks are short: a look at the first bytes will do.
    QByteArray bytes = m_socket.peek(8 * 1024);
    qsizetype dot = endOfBlockFromLineStart(bytes);
    if (dot < 0 && m_socket.bytesAvailable() > bytes.size()) {
        bytes = m_socket.peek(m_socket.bytesAvailable());
        dot = endOfBlockFromLineStart(bytes);
    }
    if (dot < 0)
        return std::nullopt;
    const QByteArray block = unstuffedBlock(QByteArrayView(bytes).first(dot));
    if (block.size() > limit)
        return std::nullopt;
    m_socket.skip(dot + (bytes.at(dot + 1) == '\r' ? 3 : 2));
    return block;
}

// Reads the rest of a block that is too large and counts its bytes (as
// they come on the wire) without keeping them, so that the connection
// stays in step: what follows the block's end (answers sent ahead) stays
// unread. The deadline or a broken connection ends it early; the
// connection is closed then.
qint64 NntpConnection::discardBlock(const QString &label, qint64 counted, bool atLineStart)
{
    QByteArray tail = atLineStart ? "\n" : "";
    try {
        for (;;) {
            if (m_socket.bytesAvailable() == 0 || m_deadline.hasExpired())
                waitForData(label);
            const QByteArray chunk = m_socket.peek(m_socket.bytesAvailable());
            const QByteArray seen = tail + chunk;
            const qsizetype dot = blockEnd(seen);
            if (dot >= 0) {
                const qsizetype lineEnd = seen.at(dot + 1) == '\r' ? 2 : 1;
                m_socket.skip(dot + 1 + lineEnd - tail.size());
                return counted + dot - tail.size();
            }
            m_socket.skip(chunk.size());
            counted += chunk.size();
            tail = seen.right(3);
        }
    } catch (const AppError &) {
    } catch (const ConnectionLost &) {
    }
    close();
    throw BlockTooLarge{counted, false};
}

NntpReply NntpConnection::sendArticle(const QByteArray &article, const QString &label,
                                      const std::function<void()> &meanwhile)
{
    write(dotStuffed(article), label);
    if (meanwhile)
        meanwhile();
    return readStatus(label);
}

NntpReply NntpConnection::commandWithArticle(const QByteArray &line, const QByteArray &article, const QString &label,
                                             const std::function<void()> &meanwhile)
{
    sendWithArticle(line, article, label);
    if (meanwhile)
        meanwhile();
    return readStatus(label);
}

void NntpConnection::sendWithArticle(const QByteArray &line, const QByteArray &article, const QString &label)
{
    write(line + "\r\n" + dotStuffed(article), label);
}

bool NntpConnection::statusArrived(QDeadlineTimer until)
{
    if (m_deadline.deadlineNSecs() < until.deadlineNSecs())
        until = m_deadline;
    for (;;) {
        if (m_socket.canReadLine() || !isOpen())
            return true;
        // A look without waiting leaves that to whoever waits next.
        if (!until.hasExpired())
            acknowledge();
        if (!m_socket.waitForReadyRead(remainingMs(until)))
            return m_socket.canReadLine() || !isOpen() || m_deadline.hasExpired();
    }
}

void NntpConnection::acknowledge()
{
    acknowledgeAtOnce(m_socket.socketDescriptor());
}

NntpReply NntpConnection::readStatus(const QString &label)
{
    const QByteArray line = readLine(label, ReadLimits::StatusLine);
    if (!line.endsWith('\n'))
        lineTooLong(label, ReadLimits::StatusLine);
    const NntpReply reply = parseStatusLine(line);
    if (reply.code == 0) {
        // Out of step with the server: nothing more on this connection.
        close();
        throw AppError(AppError::Kind::Failed,
                       masked(QStringLiteral("Unverständliche Antwort des Newsservers auf %1: %2")
                                  .arg(label, serverWords(line.trimmed().left(200)))));
    }
    // 400: the server ends the session (idle too long, too busy, shutting down).
    if (reply.code == NntpCode::ServiceUnavailable || reply.code == NntpCode::ConnectionClosing) {
        close();
        throw ConnectionLost(masked(QStringLiteral("Der Newsserver %1:%2 beendet die Verbindung bei %3: %4")
                                        .arg(m_settings.host)
                                        .arg(m_settings.port)
                                        .arg(label, answerText(label, reply))));
    }
    return reply;
}

QByteArray NntpConnection::readLine(const QString &label, qsizetype limit)
{
    // QIODevice::readLine(maxSize) reserves maxSize bytes for every line;
    // with the limit of an article that is 64 MiB a line. A line longer
    // than the socket's buffer comes in pieces: what is there is taken
    // before each wait, since a full buffer takes nothing more in.
    QByteArray line;
    char piece[16 * 1024];
    for (;;) {
        while (!line.endsWith('\n') && line.size() < limit) {
            const qint64 got = m_socket.readLine(piece, qMin<qint64>(sizeof piece, limit - line.size() + 1));
            if (got <= 0)
                break;
            line.append(piece, qsizetype(got));
        }
        if (line.endsWith('\n') || line.size() >= limit)
            return line;
        waitForData(label);
    }
}

void NntpConnection::waitForData(const QString &label)
{
    // A server that keeps sending never lets a wait run out.
    if (m_deadline.hasExpired())
        timedOut(label);
    if (!isOpen() && m_socket.bytesAvailable() == 0)
        lost(label);
    acknowledgeAtOnce(m_socket.socketDescriptor());
    if (m_socket.waitForReadyRead(remainingMs(m_deadline)) || m_socket.canReadLine())
        return;
    if (m_deadline.hasExpired())
        timedOut(label);
    lost(label);
}

void NntpConnection::write(const QByteArray &bytes, const QString &label)
{
    if (!isOpen())
        lost(label);
    if (m_socket.write(bytes) != bytes.size())
        lost(label);
    // Straight to the kernel where it takes all of it, without a wait for
    // room first: a command or an article of a few KB always fits.
    m_socket.flush();
    while (m_socket.bytesToWrite() > 0) {
        if (m_socket.waitForBytesWritten(remainingMs(m_deadline)))
            continue;
        if (m_deadline.hasExpired())
            timedOut(label);
        lost(label);
    }
}

void NntpConnection::lost(const QString &label)
{
    const QString reason = m_socket.errorString();
    close();
    throw ConnectionLost(QStringLiteral("Verbindung zum Newsserver %1:%2 bei %3 verloren: %4")
                             .arg(m_settings.host)
                             .arg(m_settings.port)
                             .arg(label, reason));
}

void NntpConnection::timedOut(const QString &label)
{
    close();
    throw AppError(AppError::Kind::Failed,
                   QStringLiteral("Der Newsserver %1:%2 hat bei %3 nicht rechtzeitig geantwortet (Frist je Aufruf: "
                                  "%4 s, Schlüssel timeout in der Konfiguration der Brücke); die Verbindung ist "
                                  "getrennt")
                       .arg(m_settings.host)
                       .arg(m_settings.port)
                       .arg(label)
                       .arg(m_settings.callTimeoutMs / 1000));
}

void NntpConnection::lineTooLong(const QString &label, qsizetype limit)
{
    close();
    throw AppError(AppError::Kind::Failed,
                   QStringLiteral("Der Newsserver %1:%2 schickt bei %3 eine Zeile von mehr als %4 Bytes; die "
                                  "Verbindung ist getrennt")
                       .arg(m_settings.host)
                       .arg(m_settings.port)
                       .arg(label)
                       .arg(limit));
}
