#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QTcpSocket>

#include <memory>
#include <optional>

// A blocking NNTP client for tests: one connection, one command at a time.
// Article texts travel as the server holds them, lines ending in CRLF,
// without the dot-stuffing of the wire and without the final ".". Raises
// HarnessError when the connection fails or an answer does not come.
class NntpSession
{
public:
    struct GroupState
    {
        qint64 count = 0;
        qint64 low = 0;
        qint64 high = 0;
    };

    // Connects and reads the greeting.
    NntpSession(const QString &host, quint16 port);
    NntpSession(NntpSession &&) = default;
    NntpSession &operator=(NntpSession &&) = default;

    const QByteArray &greeting() const { return m_greeting; }

    // Sends one command line and answers the status line (without CRLF).
    QByteArray command(const QByteArray &line);
    static int code(const QByteArray &statusLine) { return statusLine.left(3).toInt(); }

    // MODE READER; with a user, then AUTHINFO USER/PASS. Answers the last
    // status line.
    QByteArray enterReaderMode();
    QByteArray login(const QByteArray &user, const QByteArray &password);

    // GROUP; raises HarnessError when the group does not exist.
    GroupState group(const QByteArray &name);
    // The numbers of the group's articles (LISTGROUP).
    QList<qint64> articleNumbers(const QByteArray &group);
    // ARTICLE n of the selected group; nothing when the server has no such
    // article (423).
    std::optional<QByteArray> article(qint64 number);
    // The names of LIST ACTIVE.
    QByteArrayList groupNames();

    // IHAVE and POST of a text with LF or CRLF line ends; answer the final
    // status line (the first one when the server refuses at once).
    QByteArray ihave(const QByteArray &messageId, const QByteArray &article);
    QByteArray post(const QByteArray &article);

    // The text after the first empty line; the whole text when there is none.
    static QByteArray bodyOf(const QByteArray &article);
    // The value of a header field (first occurrence, case-insensitive name).
    static QByteArray header(const QByteArray &article, const QByteArray &name);

private:
    // Where the head ends (the first empty line), -1 when there is none.
    static qsizetype headEnd(const QByteArray &article);
    QByteArray readLine();
    QByteArray readMultiline();
    void sendText(const QByteArray &article);

    std::unique_ptr<QTcpSocket> m_socket = std::make_unique<QTcpSocket>();
    QByteArray m_greeting;
};
