#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>

#include <functional>
#include <list>
#include <memory>

class CallerSession;
class NewsBackend;
class QDBusServiceWatcher;

// The object /Tessaro/App for a server whose calls may block for a while
// (the NNTP bridge waits for its news server): every caller, known by its
// unique bus name, gets a backend of its own on a thread of its own, made
// by the factory on that thread. A slow call then holds up only its own
// caller, the caller's handles are its own, and when the caller leaves
// the bus its backend goes too. Replies are sent from the session's
// thread. Calls of one caller are answered in their order.
class CallerSessions : public QDBusVirtualObject
{
    Q_OBJECT

public:
    using BackendFactory = std::function<std::unique_ptr<NewsBackend>()>;

    explicit CallerSessions(BackendFactory factory);
    ~CallerSessions() override;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // Callers with a session now.
    qsizetype sessionCount() const { return m_sessions.size(); }

private:
    CallerSession &sessionOf(const QString &caller, const QDBusConnection &connection);
    void end(const QString &caller);
    void reapEnded();

    BackendFactory m_factory;
    QHash<QString, std::shared_ptr<CallerSession>> m_sessions;
    // Sessions of callers that left, until their thread has ended.
    std::list<std::shared_ptr<CallerSession>> m_ending;
    QDBusServiceWatcher *m_watcher = nullptr;
};
