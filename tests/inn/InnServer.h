#pragma once

#include "NntpSession.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

// A private INN news server for tests: innd on a free port of 127.0.0.1,
// with an inn.conf of its own (INNCONF) and every folder in a temporary
// directory, so that nothing of the system's INN is touched. As root it runs
// as user `news` (the folder is handed to that user); otherwise as the
// calling user. Articles may be old and of any size (artcutoff,
// maxartsize, localmaxartsize 0) unless a test sets otherwise. The
// destructor stops innd and removes the folder (kept when asked, for a
// failed test). Raises HarnessError when INN fails.
class InnServer
{
public:
    static constexpr const char *ProgramDir = "/usr/lib/news/bin";

    // Whether the inn2 package's programs are there.
    static bool installed();

    InnServer();
    InnServer(const InnServer &) = delete;
    InnServer &operator=(const InnServer &) = delete;
    ~InnServer();

    // An inn.conf setting for the next start.
    void setConfig(const QByteArray &key, const QByteArray &value);
    // From the next start on, readers must log in with this user and
    // password (AUTHINFO USER/PASS, checked by ckpasswd); transit (IHAVE
    // on the server's port) stays open to 127.0.0.1.
    void requireLogin(const QByteArray &user, const QByteArray &password);

    // How innd files articles (storage.conf); Debian's default is
    // tradspool. Set before the first start.
    enum class Storage { Tradspool, Timehash };
    void setStorage(Storage storage);

    // From the next start on, peers may not stream (incoming.conf
    // streaming: false): MODE STREAM is refused, IHAVE stays.
    void forbidStreaming() { m_streaming = false; }

    // Starts innd (on the same port as before, after a stop) and waits
    // until it greets.
    void start();
    // Shuts innd down (ctlinnd shutdown) and waits for its end.
    void stop();
    void restart();
    bool running() const { return m_innd.state() != QProcess::NotRunning; }
    // The process group of innd and its readers (of the last start).
    qint64 processGroup() const { return m_processGroup; }
    // Whether a process of that group still runs (ended ones that wait
    // for their parent's reaping do not count).
    static bool processGroupAlive(qint64 group);

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString dir() const { return m_dir.path(); }
    QString configPath() const;
    void keepFolder() { m_dir.setAutoRemove(false); }

    // New groups: written into the active file while innd is stopped (fast,
    // for thousands), through ctlinnd newgroup while it runs.
    void createGroups(const QByteArrayList &names);
    void createGroup(const QByteArray &name) { createGroups({name}); }

    // Feeds an article byte for byte by IHAVE (its Message-ID header names
    // it); raises HarnessError unless the server takes it.
    void feed(const QByteArray &article);
    // tradspool's readers (nnrpd) reload its map of group numbers only
    // when the map's time stamp, in seconds, is later than their last
    // look: a group made while innd runs (innd's start maps every group of
    // the active file) whose first article is filed in the same second
    // stays unknown to them, and HEAD answers 430 for its articles. Setting the
    // stamp back makes that happen every time, not only when the seconds
    // meet. Nothing on timehash, which has no such map.
    void backdateGroupMap() const;
    // ctlinnd rmgroup, and changegroup to the flag.
    void removeGroup(const QByteArray &name);
    void changeGroup(const QByteArray &name, const QByteArray &flag);
    // Removes an article (ctlinnd cancel): its number becomes a gap.
    void cancel(const QByteArray &messageId);

    // A new connection (transit mode, as innd greets).
    NntpSession connect() const;
    // A new reader connection (MODE READER, logged in when required).
    NntpSession reader() const;

    // A group's articles by number, read back over NNTP (gaps left out),
    // on a new reader connection or on that one.
    QMap<qint64, QByteArray> articles(const QByteArray &group) const;
    static QMap<qint64, QByteArray> articles(NntpSession &reader, const QByteArray &group);

    // Runs an INN program (ProgramDir) with this instance's INNCONF as
    // innd's user; raises HarnessError when it fails.
    QByteArray runTool(const QString &program, const QStringList &arguments) const;

    // innd's output and the server's error log, for failure messages.
    QString log() const;

private:
    void writeConfiguration();
    void writeInnConf();
    void writeReadersConf();
    void writeIncomingConf();
    void initialiseDatabase();
    void appendGroupsToActive(const QByteArrayList &names);
    void handOverToNewsUser() const;
    void startInnd();
    void waitUntilGreeting();
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
    QProcess m_innd;
    quint16 m_port = 0;
    qint64 m_processGroup = -1;
    QMap<QByteArray, QByteArray> m_settings;
    QByteArray m_user;
    QByteArray m_password;
    bool m_streaming = true;
};
