#pragma once

#include "NntpSettings.h"
#include "NntpWire.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <exception>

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

// One blocking NNTP connection. A reader connection sends MODE READER
// after the greeting (with INN it then talks to nnrpd); a transit
// connection does not (innd itself, which takes IHAVE). When the server
// answers 480, the connection logs in with AUTHINFO USER/PASS and sends
// the command again. Refusals are the caller's business; a broken
// connection raises ConnectionLost, a failed login AppError.
class NntpConnection
{
public:
    enum class Role { Reader, Transit };

    NntpConnection(const NntpSettings &settings, Role role);

    bool isOpen() const;
    // Connects and greets; raises ConnectionLost or AppError.
    void open();
    void close();

    // Sends one command line and answers the server's status. label names
    // the command in messages (it never holds a password).
    NntpReply command(const QByteArray &line, const QString &label);
    // The data block after a 2xx status of a multi-line answer, with its
    // dots undone and its CR LF line ends kept.
    QByteArray readBlock(const QString &label);
    // Sends an article after 340/335 and answers the status that follows.
    NntpReply sendArticle(const QByteArray &article, const QString &label);

private:
    NntpReply exchange(const QByteArray &line, const QString &label);
    NntpReply readStatus(const QString &label);
    QByteArray readLine(const QString &label);
    void write(const QByteArray &bytes, const QString &label);
    void logIn();
    [[noreturn]] void lost(const QString &label);

    const NntpSettings &m_settings;
    Role m_role;
    QTcpSocket m_socket;
};
