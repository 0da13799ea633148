#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QThread>

#include <latch>
#include <mutex>

class QObject;

// A small NNTP server in a thread of its own on a free local port, for
// tests of the bridge: groups with numbered articles and a flag, MODE
// READER, AUTHINFO USER/PASS, LIST ACTIVE (with a pattern of "?" at most),
// GROUP, ARTICLE, STAT by number, HEAD by Message-ID, POST and IHAVE (IHAVE only without
// MODE READER, as INN does), duplicates by Message-ID. MODE STREAM gets
// 500 unless the test offers streaming; then 203, and TAKETHIS with its
// article answers 239, or 439 for an ID it knows. As INN does, it
// remembers the IDs of removed and refused articles and answers them as
// duplicates. A test can stage refusals and the faults of a broken server
// (see Fault), and cut every open connection.
class FakeNntpServer : public QThread
{
public:
    struct Group
    {
        qint32 low = 1;
        QHash<qint32, QByteArray> articles; // by number
        qint32 high = 0;
        QByteArray flag = "y";
    };

    // What the server does in place of its answer to one command.
    struct Fault
    {
        enum class Kind {
            Stall,        // answers nothing, ever
            Trickle,      // the text, one byte per interval, then again, endlessly
            EndlessLine,  // the text, then bytes without a line end, endlessly
            EndlessBlock, // the text (a status line), then data lines, endlessly
            Drop,         // closes the connection
        };
        Kind kind;
        QByteArray text;
        int intervalMs = 0;
        bool always = false; // for every such command, not only the next
    };

    FakeNntpServer();
    ~FakeNntpServer() override;

    quint16 port() const { return m_port; }

    void addGroup(const QByteArray &name, qint32 low = 1);
    // Stores the text as the group's next article.
    void addArticle(const QByteArray &group, const QByteArray &text);
    void removeArticle(const QByteArray &group, qint32 number);
    // A group of flag "j" files what is sent to it in "junk", as INN does.
    void setFlag(const QByteArray &group, const QByteArray &flag);
    // The group removed and made anew, as INN's timehash storage does it:
    // its numbers start again at 1, while HEAD still finds its old
    // articles, with Xref fields that name their old numbers.
    void recreateGroup(const QByteArray &name);
    Group group(const QByteArray &name) const;
    void requireLogin(const QByteArray &user, const QByteArray &password);
    // MODE STREAM gets 203 from now on.
    void offerStreaming();
    // The next command that starts with word gets this status line instead
    // (TAKETHIS gets it after its article; after a 400 to TAKETHIS the
    // server closes the connection and reads nothing more on it).
    void refuseNext(const QByteArray &word, const QByteArray &statusLine);
    // The next command that starts with word gets the fault instead.
    void faultNext(const QByteArray &word, const Fault &fault);
    // The next count articles sent after POST, IHAVE or TAKETHIS get this
    // status line (TAKETHIS: 439 and the ID); their Message-IDs are
    // remembered.
    void refuseNextArticle(const QByteArray &statusLine, int count = 1);
    // The next article is taken as usual, but the connection closes
    // instead of answering.
    void dropAfterNextArticle();
    // Closes every open connection from the server's side.
    void cutConnections();

    // Every command line received, in order (connection number, a blank, the line).
    QByteArrayList commands() const;
    int connectionsAccepted() const;
    // Connections the client has not closed yet.
    int connectionsOpen() const;
    // Waits until a command that starts with the line has come (any
    // connection); answers false after the time.
    bool waitForCommand(const QByteArray &line, int timeoutMs = 30'000) const;

protected:
    void run() override;

private:
    friend class FakeNntpSession;

    void serveUntilQuit();

    // Standard library locks: ThreadSanitizer sees what they order, which
    // it cannot in Qt's own (Qt is not built with it).
    mutable std::mutex m_mutex;
    QList<QByteArray> m_groupOrder;
    QHash<QByteArray, Group> m_groups;
    QHash<QByteArray, Group> m_removedGroups; // still found by HEAD
    QHash<QByteArray, bool> m_heldIds;
    QByteArray m_user;
    QByteArray m_password;
    QHash<QByteArray, QByteArray> m_refusals;
    QHash<QByteArray, Fault> m_faults;
    int m_open = 0;
    QByteArray m_articleRefusal;
    int m_articleRefusals = 0;
    bool m_dropAfterArticle = false;
    bool m_streaming = false;
    QByteArrayList m_commands;
    int m_connections = 0;

    quint16 m_port = 0;
    std::latch m_started{1};
    QObject *m_context = nullptr; // lives in the server's thread
};
