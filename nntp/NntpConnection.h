#pragma once

#include "AppError.h"
#include "NntpSettings.h"
#include "NntpWire.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>

#include <exception>
#include <functional>
#include <optional>

// The connection broke (or never came about); the German text says where.
// The bridge opens it once more before it gives up.
class ConnectionLost : public std::exception
{
public:
    explicit ConnectionLost(const QString &text) : m_text(text), m_what(text.toLocal8Bit()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_text;
    QByteArray m_what;
};

// A data block grew beyond the limit that readBlock() was given. Its rest
// was read and counted, not kept (size is then the block's whole size),
// unless the call's deadline, a line beyond every bound or a broken
// connection ended that first (size is then what had come so far).
struct BlockTooLarge
{
    qint64 size = 0;
    bool whole = false;
};

// One blocking NNTP connection. A reader connection sends MODE READER
// after the greeting (with INN it then talks to nnrpd); a transit
// connection does not (innd itself, which takes IHAVE); it asks for
// MODE STREAM instead, and remembers whether the server offered it. When
// the server answers 480, the connection logs in with AUTHINFO USER/PASS
// and sends the command again. Refusals are the caller's business; a broken
// connection raises ConnectionLost, a failed login AppError.
//
// Every wait ends at the deadline of the current call (setDeadline); a
// server that has not answered by then gets its connection closed and the
// call an AppError. A status line longer than any healthy server writes
// closes the connection with an AppError too, so that no answer can take
// unbounded memory (the bounds: ReadLimits.h).
class NntpConnection
{
public:
    enum class Role { Reader, Transit };

    NntpConnection(const NntpSettings &settings, Role role);

    bool isOpen() const;
    // Connects and greets; raises ConnectionLost or AppError.
    void open();
    void close();
    // How many times the connection was opened: a new number means that
    // the server has forgotten what an earlier connection selected.
    int openings() const { return m_openings; }
    // Whether the server answered MODE STREAM with 203 on this opening of
    // a transit connection (TAKETHIS may go out).
    bool streams() const { return m_streams; }

    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }

    // Sends one command line and answers the server's status. label names
    // the command in messages (it never holds a password).
    NntpReply command(const QByteArray &line, const QString &label);
    // Sends command lines whose answers are read later with readReply(),
    // in their order (pipelining); no login on 480.
    void send(const QByteArrayList &lines, const QString &label);
    // The status line of the next answer.
    NntpReply readReply(const QString &label) { return readStatus(label); }
    // What the connection has taken in of answers not read yet: at most
    // ReadLimits::SocketBuffer.
    qint64 bytesHeld() const { return m_socket.bytesAvailable(); }
    // The first bytes, at most limit, of the answers that have come and
    // are not read yet; takes in what the system holds, without waiting.
    QByteArray arrived(qsizetype limit);
    // The data block after a 2xx status of a multi-line answer, with its
    // dots undone and its CR LF line ends kept; raises BlockTooLarge when
    // it holds more than limit bytes (one of ReadLimits.h).
    QByteArray readBlock(const QString &label, qsizetype limit);
    // Sends an article after 340/335 and answers the status that follows;
    // meanwhile runs while the server works on it.
    NntpReply sendArticle(const QByteArray &article, const QString &label, const std::function<void()> &meanwhile = {});
    // Sends the command line and the article at once, without waiting
    // between them (TAKETHIS), and answers the status that follows.
    NntpReply commandWithArticle(const QByteArray &line, const QByteArray &article, const QString &label,
                                 const std::function<void()> &meanwhile = {});
    // Sends the command line and the article at once, as above, and
    // leaves the answer to a later readReply(): several in a row stream.
    void sendWithArticle(const QByteArray &line, const QByteArray &article, const QString &label);
    // Whether the next answer's status line has wholly come, waiting for
    // it until then (not beyond the call's deadline); true also when the
    // connection broke, so that readReply() tells how.
    bool statusArrived(QDeadlineTimer until);
    // The socket to wait on for what statusArrived() waits for; -1 when
    // closed. Before a wait on it elsewhere, acknowledge() what came: a
    // server that writes an answer in two parts sends the second only once
    // the first is acknowledged.
    int descriptor() const { return int(m_socket.socketDescriptor()); }
    void acknowledge();

    // The error for an answer the caller did not expect. An answer that is
    // no error (below 400) may be followed by data lines that would be
    // taken for the next answer: the connection is closed first.
    AppError unexpected(const QString &label, const NntpReply &reply);

    // The text with the password replaced, for every message that may
    // hold what the server wrote.
    QString masked(const QString &text) const;

private:
    NntpReply exchange(const QByteArray &line, const QString &label);
    NntpReply readStatus(const QString &label);
    // One line with its end, of at most limit bytes; without line end
    // when it is longer.
    QByteArray readLine(const QString &label, qsizetype limit);
    void waitForData(const QString &label);
    qint64 discardBlock(const QString &label, qint64 counted, bool atLineStart);
    std::optional<QByteArray> arrivedBlock(qsizetype limit);
    void write(const QByteArray &bytes, const QString &label);
    void logIn();
    bool offersStreaming();
    [[noreturn]] void lost(const QString &label);
    [[noreturn]] void timedOut(const QString &label);
    [[noreturn]] void lineTooLong(const QString &label, qsizetype limit);

    const NntpSettings &m_settings;
    Role m_role;
    QTcpSocket m_socket;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    int m_openings = 0;
    bool m_streams = false;
};
