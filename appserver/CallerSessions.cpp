#include "CallerSessions.h"

#include "AppObject.h"
#include "FailingBackend.h"
#include "NewsBackend.h"
#include "ReplyQueue.h"
#include "TessaroContract.h"
#include "ThreadHandOff.h"

#include <QDBusMessage>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// How long the session waits for an import's answer before it looks for
// the caller's next call: a wait on the server's socket cannot be woken
// by a call that comes meanwhile.
constexpr int AnswerPollMs = 1;

bool asksFor(const QDBusMessage &call, const ReadyArticle &ready)
{
    if (call.member() != TessaroContract::NewsArtText.name || call.signature() != TessaroContract::NewsArtText.in)
        return false;
    const QList<QVariant> arguments = call.arguments();
    return arguments.at(0).toInt() == ready.handle && arguments.at(1).toInt() == ready.number;
}
} // namespace

// One caller's backend and the thread that works off its calls in order.
// A call for the article the backend holds ready is answered at once by
// the thread that reads the bus, when nothing of the caller's is under way.
class CallerSession
{
public:
    CallerSession(CallerSessions::BackendFactory factory, const QDBusConnection &connection, QObject *busSide)
        : m_connection(connection),
          m_busSide(busSide),
          m_thread([this, factory = std::move(factory)] { run(factory); })
    {
    }

    ~CallerSession()
    {
        abandon();
        m_thread.join();
    }

    // On the thread that reads the bus.
    void post(const QDBusMessage &call)
    {
        std::unique_lock lock(m_mutex);
        // Every earlier reply must be out first, so that replies leave in
        // the order of their calls.
        if (m_calls.empty() && m_ready && *m_unsent == 0 && asksFor(call, *m_ready)) {
            const QDBusMessage reply = call.createReply(std::exchange(m_ready, std::nullopt)->text);
            m_given = true;
            lock.unlock();
            if (call.isReplyRequired())
                m_connection.send(reply);
            // The backend hears of it with the caller's next call: woken now,
            // its thread would take a core from the reply on its way.
            return;
        }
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
            const NewsBackend::ImportWindow window = backend->importWindow();
            ReplyQueue replies;
            std::optional<QDBusMessage> call;
            bool given = false;
            while (next(&call, &given, replies.importsAwaited() > 0)) {
                if (given)
                    backend->readyArticleGiven();
                if (call)
                    take(*call, object, *backend, window, replies);
                collectAnswers(object, replies, QDeadlineTimer(call ? 0 : AnswerPollMs));
                for (const QDBusMessage &reply : replies.takeSendable())
                    deliver(reply);
                if (replies.empty())
                    offerReady(*backend);
            }
        }
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }

    // Answers the call, or begins it where the backend takes imports ahead
    // of their answers. Its reply joins the queue behind the earlier ones.
    static void take(const QDBusMessage &call, AppObject &object, NewsBackend &backend,
                     const NewsBackend::ImportWindow &window, ReplyQueue &replies)
    {
        if (window.count <= 0 || !AppObject::isImport(call)) {
            backend.startCall();
            replies.add(object.reply(call), call.isReplyRequired());
            return;
        }
        const qint64 bytes = call.arguments().at(0).toByteArray().size();
        while (!replies.fits(bytes, window))
            answerOldest(object, replies, QDeadlineTimer::Forever);
        // The import's time counts from here, not from while it waited for room.
        backend.startCall();
        if (const std::optional<QDBusMessage> failed = object.beginImport(call))
            replies.add(*failed, call.isReplyRequired());
        else
            replies.addImport(call, bytes);
    }

    // Every answer that has come by until, and then those already there.
    static void collectAnswers(AppObject &object, ReplyQueue &replies, QDeadlineTimer until)
    {
        while (replies.importsAwaited() > 0 && answerOldest(object, replies, until))
            until = QDeadlineTimer(0);
    }

    static bool answerOldest(AppObject &object, ReplyQueue &replies, QDeadlineTimer until)
    {
        const std::optional<QDBusMessage> reply = object.importReply(replies.oldestImport(), until);
        if (reply)
            replies.answerOldestImport(*reply);
        return reply.has_value();
    }

    // The next call, or only that the ready article was given; false when
    // the caller is gone. While imports await their answers it does not
    // wait for a call.
    bool next(std::optional<QDBusMessage> *call, bool *given, bool importsAwaited)
    {
        std::unique_lock lock(m_mutex);
        if (!importsAwaited)
            m_wake.wait(lock, [this] { return m_abandoned || !m_calls.empty() || m_given; });
        if (m_abandoned)
            return false;
        *given = std::exchange(m_given, false);
        call->reset();
        if (!m_calls.empty()) {
            *call = m_calls.front();
            m_calls.pop_front();
        }
        // The backend's to change now.
        m_ready.reset();
        return true;
    }

    void offerReady(NewsBackend &backend)
    {
        if (callWaits())
            return;
        std::optional<ReadyArticle> ready = backend.readyArticle();
        const std::lock_guard lock(m_mutex);
        if (m_calls.empty() && !m_given)
            m_ready = std::move(ready);
    }

    bool callWaits() const
    {
        const std::lock_guard lock(m_mutex);
        return !m_calls.empty() || m_given;
    }

    // Sent by the thread that reads the bus, as QtDBus would send it too;
    // counted until then.
    void deliver(const QDBusMessage &reply)
    {
        ++*m_unsent;
        QMetaObject::invokeMethod(m_busSide, handedOff([connection = m_connection, unsent = m_unsent, reply] {
                                      connection.send(reply);
                                      --*unsent;
                                  }),
                                  Qt::QueuedConnection);
    }

    QDBusConnection m_connection;
    QObject *m_busSide;
    const std::shared_ptr<std::atomic<int>> m_unsent = std::make_shared<std::atomic<int>>(0);
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QDBusMessage> m_calls;
    std::optional<ReadyArticle> m_ready;
    bool m_given = false; // the ready article was answered; the backend does not know yet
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
    // Qt's bus thread calls here; this object was made on another thread.
    takeHandOff(static_cast<const QDBusVirtualObject *>(this));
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
    const std::shared_ptr<CallerSession> session = std::make_shared<CallerSession>(m_factory, connection, this);
    m_sessions.insert(caller, session);
    m_sessionCount = int(m_sessions.size());
    return *session;
}

void CallerSessions::end(const QString &caller)
{
    // Called on Qt's bus thread as well, possibly before any call came.
    takeHandOff(static_cast<const QDBusVirtualObject *>(this));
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
