#include "CallerSessions.h"

#include "AppObject.h"
#include "FailingBackend.h"
#include "NewsBackend.h"
#include "ReplyQueue.h"
#include "TessaroContract.h"
#include "ThreadHandOff.h"

#include <QDBusMessage>
#include <QMetaObject>

#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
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
        ::close(m_callCame);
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
        wake();
    }

    // The caller is gone: calls not yet begun are dropped, and the thread
    // ends after the current one.
    void abandon()
    {
        const std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_abandoned = true;
        wake();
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
            while (next(&call, &given,
                        replies.importsAwaited() > 0 ? std::optional(backend->answerWait()) : std::nullopt)) {
                if (given)
                    backend->readyArticleGiven();
                if (call)
                    take(*call, object, *backend, window, replies);
                collectAnswers(object, replies, QDeadlineTimer(0));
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
    // the caller is gone. While imports await their answers, it waits for
    // a call or for what the oldest answer waits for, whichever comes
    // first, and may then return without a call.
    bool next(std::optional<QDBusMessage> *call, bool *given, const std::optional<NewsBackend::AnswerWait> &answer)
    {
        std::unique_lock lock(m_mutex);
        const auto callOrEnd = [this] { return m_abandoned || !m_calls.empty() || m_given; };
        if (!answer) {
            m_wake.wait(lock, callOrEnd);
        } else if (!callOrEnd()) {
            m_polling = true;
            lock.unlock();
            waitForCallOr(*answer);
            lock.lock();
            m_polling = false;
        }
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

    void waitForCallOr(const NewsBackend::AnswerWait &answer)
    {
        std::vector<pollfd> watched{{m_callCame, POLLIN, 0}};
        for (const int socket : answer.sockets)
            watched.push_back({socket, POLLIN, 0});
        const qint64 remaining = answer.until.remainingTime();
        ::poll(watched.data(), nfds_t(watched.size()), remaining < 0 ? -1 : int(std::min<qint64>(remaining, INT_MAX)));
        eventfd_t calls = 0;
        ::eventfd_read(m_callCame, &calls);
    }

    // Under m_mutex: a call, the ready article's answer or the caller's
    // leaving is there for the session thread.
    void wake()
    {
        m_wake.notify_one();
        if (m_polling)
            ::eventfd_write(m_callCame, 1);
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
    bool m_polling = false; // the session thread waits in waitForCallOr()
    const int m_callCame = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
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
