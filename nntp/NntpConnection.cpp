#include "NntpConnection.h"

#include "AppError.h"
#include "NntpRefusal.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// Longer than any answer of a healthy server takes, shorter than the
// bus's 25 s, so that a hanging server ends in our message, not a timeout.
constexpr int IoTimeoutMs = 20'000;

bool isGreeting(int code)
{
    return code == 200 || code == 201;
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
} // namespace

NntpConnection::NntpConnection(const NntpSettings &settings, Role role) : m_settings(settings), m_role(role) {}

bool NntpConnection::isOpen() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void NntpConnection::open()
{
    close();
    m_socket.connectToHost(m_settings.host, m_settings.port);
    if (!m_socket.waitForConnected(IoTimeoutMs))
        throw ConnectionLost(QStringLiteral("Keine Verbindung zum Newsserver %1:%2: %3")
                                 .arg(m_settings.host)
                                 .arg(m_settings.port)
                                 .arg(m_socket.errorString()));
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString greeting = QStringLiteral("Begrüßung");
    const NntpReply hello = readStatus(greeting);
    if (!isGreeting(hello.code))
        throw refusal(greeting, hello);
    if (m_role == Role::Reader) {
        const QString mode = QStringLiteral("MODE READER");
        const NntpReply reader = command("MODE READER", mode);
        if (!isGreeting(reader.code))
            throw refusal(mode, reader);
    }
}

void NntpConnection::close()
{
    m_socket.abort();
}

NntpReply NntpConnection::command(const QByteArray &line, const QString &label)
{
    const NntpReply reply = exchange(line, label);
    if (reply.code != 480)
        return reply;
    logIn();
    return exchange(line, label);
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
    if (user.code == 281)
        return;
    if (user.code != 381)
        throw refusal(userLabel, user);
    const QString passLabel = QStringLiteral("AUTHINFO PASS");
    const QByteArray password = m_settings.password.toUtf8();
    NntpReply pass = exchange("AUTHINFO PASS " + password, passLabel);
    if (pass.code == 281)
        return;
    // Not even a server that echoes the command gets the password into a message.
    if (!password.isEmpty())
        pass.words.replace(password, "***");
    throw refusal(passLabel, pass);
}

QByteArray NntpConnection::readBlock(const QString &label)
{
    QByteArray block;
    QByteArray line;
    while (unstuffLine(readLine(label), &line))
        block += line;
    return block;
}

NntpReply NntpConnection::sendArticle(const QByteArray &article, const QString &label)
{
    write(dotStuffed(article), label);
    return readStatus(label);
}

NntpReply NntpConnection::readStatus(const QString &label)
{
    const QByteArray line = readLine(label);
    const NntpReply reply = parseStatusLine(line);
    if (reply.code == 0) {
        // Out of step with the server: nothing more on this connection.
        close();
        throw AppError(AppError::Kind::Failed,
                       QStringLiteral("Unverständliche Antwort des Newsservers auf %1: %2")
                           .arg(label, QString::fromLatin1(line.trimmed().left(200))));
    }
    // 400: the server ends the session (idle too long, too busy, shutting down).
    if (reply.code == 400 || reply.code == 205) {
        close();
        throw ConnectionLost(QStringLiteral("Der Newsserver %1:%2 beendet die Verbindung bei %3: %4")
                                 .arg(m_settings.host)
                                 .arg(m_settings.port)
                                 .arg(label, answerText(label, reply)));
    }
    return reply;
}

QByteArray NntpConnection::readLine(const QString &label)
{
    while (!m_socket.canReadLine()) {
        if (!isOpen() && m_socket.bytesAvailable() == 0)
            lost(label);
        acknowledgeAtOnce(m_socket.socketDescriptor());
        if (!m_socket.waitForReadyRead(IoTimeoutMs) && !m_socket.canReadLine())
            lost(label);
    }
    return m_socket.readLine();
}

void NntpConnection::write(const QByteArray &bytes, const QString &label)
{
    if (!isOpen())
        lost(label);
    if (m_socket.write(bytes) != bytes.size())
        lost(label);
    while (m_socket.bytesToWrite() > 0)
        if (!m_socket.waitForBytesWritten(IoTimeoutMs))
            lost(label);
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
