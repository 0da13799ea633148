#include "CallerSessions.h"

#include "AppObject.h"
#include "FailingBackend.h"
#include "NewsBackend.h"

#include <QDBusMessage>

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

QString CallerSessions::watchCallersOn(const QDBusConnection &bus)
{
    // Every name that loses its owner, watched from before the first call:
    // a caller's last call and its leaving reach this object in the order
    // the bus sent them, so no session outlives its caller. A watch per
    // caller would have to be set up on the thread that reads the bus,
    // where Qt waits for that thread itself.
    const QStringList newOwnerEmpty = {QString(), QString(), QString::fromLatin1("", 0)};
    QDBusConnection connection = bus;
    if (!connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), newOwnerEmpty,
                     QString(), this, SLOT(end(QString))))
        return QStringLiteral("Kann das Verlassen der Aufrufer nicht beobachten: %1").arg(connection.lastError().message());
    return {};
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
    const std::shared_ptr<CallerSession> session = std::make_shared<CallerSession>(m_factory, connection);
    m_sessions.insert(caller, session);
    m_sessionCount = int(m_sessions.size());
    return *session;
}

void CallerSessions::end(const QString &caller)
{
    const std::shared_ptr<CallerSession> session = m_sessions.take(caller);
    if (!session)
        return;
    m_sessionCount = int(m_sessions.size());
    session->abandon();
    m_ending.push_back(session);
    reapEnded();
}

void CallerSessions::reapEnded()
{
    m_ending.remove_if([](const std::shared_ptr<CallerSession> &session) { return session->ended(); });
}
