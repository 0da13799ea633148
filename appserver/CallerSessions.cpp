#include "CallerSessions.h"

#include "AppObject.h"
#include "FailingBackend.h"
#include "NewsBackend.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// One caller's backend and the thread that works off its calls in order.
class CallerSession
{
public:
    CallerSession(CallerSessions::BackendFactory factory, const QDBusConnection &connection)
        : m_connection(connection), m_thread([this, factory = std::move(factory)] { run(factory); })
    {
    }

    ~CallerSession()
    {
        abandon();
        m_thread.join();
    }

    void post(const QDBusMessage &call)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        m_wake.notify_one();
    }

    // The caller is gone: calls not yet begun are dropped, and the thread
    // ends after the current one.
    void abandon()
    {
        const std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_abandoned = true;
        m_wake.notify_one();
    }

    bool ended() const
    {
        const std::lock_guard lock(m_mutex);
        return m_ended;
    }

private:
    void run(const CallerSessions::BackendFactory &factory)
    {
        {
            // Made and destroyed on this thread: a backend's sockets belong to it.
            const std::unique_ptr<NewsBackend> backend = factory();
            AppObject object(*backend);
            QDBusMessage call;
            while (next(&call)) {
                backend->startCall();
                const QDBusMessage reply = object.reply(call);
                if (call.isReplyRequired())
                    m_connection.send(reply);
            }
        }
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }

    bool next(QDBusMessage *call)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_abandoned || !m_calls.empty(); });
        if (m_abandoned)
            return false;
        *call = m_calls.front();
        m_calls.pop_front();
        return true;
    }

    QDBusConnection m_connection;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QDBusMessage> m_calls;
    bool m_abandoned = false;
    bool m_ended = false;
    std::thread m_thread; // last: it starts once the rest is there
};

CallerSessions::CallerSessions(BackendFactory factory) : m_factory(std::move(factory)) {}

CallerSessions::~CallerSessions()
{
    for (const std::shared_ptr<CallerSession> &session : std::as_const(m_sessions))
        session->abandon();
}

QString CallerSessions::introspect(const QString &path) const
{
    FailingBackend none(AppError(AppError::Kind::Failed, QString()));
    return AppObject(none).introspect(path);
}

bool CallerSessions::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (!AppObject::isAppCall(message))
        return false;
    reapEnded();
    sessionOf(message.service(), connection).post(message);
    return true;
}

CallerSession &CallerSessions::sessionOf(const QString &caller, const QDBusConnection &connection)
{
    const auto found = m_sessions.constFind(caller);
    if (found != m_sessions.constEnd())
        return **found;
    if (!m_watcher) {
        m_watcher = new QDBusServiceWatcher(QString(), connection, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CallerSessions::end);
    }
    m_watcher->addWatchedService(caller);
    const std::shared_ptr<CallerSession> session = std::make_shared<CallerSession>(m_factory, connection);
    m_sessions.insert(caller, session);
    // A caller that left before the watch began would keep its session for good.
    if (!connection.interface()->isServiceRegistered(caller).value())
        QMetaObject::invokeMethod(this, [this, caller] { end(caller); }, Qt::QueuedConnection);
    return *session;
}

void CallerSessions::end(const QString &caller)
{
    const std::shared_ptr<CallerSession> session = m_sessions.take(caller);
    if (m_watcher)
        m_watcher->removeWatchedService(caller);
    if (!session)
        return;
    session->abandon();
    m_ending.push_back(session);
    reapEnded();
}

void CallerSessions::reapEnded()
{
    m_ending.remove_if([](const std::shared_ptr<CallerSession> &session) { return session->ended(); });
}
