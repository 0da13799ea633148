#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>

#include <atomic>
#include <functional>
#include <list>
#include <memory>

class CallerSession;
class NewsBackend;

// The object /Tessaro/App for a server whose calls may block for a while
// (the NNTP bridge waits for its news server): every caller, known by its
// unique bus name, gets a backend of its own on a thread of its own, made
// by the factory on that thread. A slow call then holds up only its own
// caller, the caller's handles are its own, and when the caller leaves
// the bus its backend goes too. Calls come in on the thread that reads the
// bus (see BusThreadRegistration), which hands them on and sends the
// replies; it answers a call itself only with an article the caller's
// backend holds ready (NewsBackend::readyArticle) while none of the
// caller's calls is under way. Calls of one caller are answered in their
// order. A backend with an import window (NewsBackend::importWindow) has
// imports begun while earlier ones still await their server, and the
// caller's next calls go on meanwhile; each import's reply still leaves in
// its call's place, and only once the backend has answered it.
class CallerSessions : public QDBusVirtualObject
{
    Q_OBJECT

public:
    using BackendFactory = std::function<std::unique_ptr<NewsBackend>()>;

    explicit CallerSessions(BackendFactory factory);
    ~CallerSessions() override;

    // Lets a caller's session end when the caller leaves the bus. To be
    // called once, before the object is served on that connection, and not
    // on the thread that reads the bus. Answers a German reason when the
    // bus refuses, otherwise an empty text.
    QString watchCallersOn(const QDBusConnection &bus);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // Callers with a session now; may be asked from any thread.
    int sessionCount() const { return m_sessionCount; }

private Q_SLOTS:
    void end(const QString &caller);

private:
    CallerSession &sessionOf(const QString &caller, const QDBusConnection &connection);
    void reapEnded();

    BackendFactory m_factory;
    QHash<QString, std::shared_ptr<CallerSession>> m_sessions;
    // Sessions of callers that left, until their thread has ended.
    std::list<std::shared_ptr<CallerSession>> m_ending;
    std::atomic<int> m_sessionCount = 0;
};
