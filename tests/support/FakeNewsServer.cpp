/*
 * Plays a news server in memory. FakeNewsWorld holds the groups, the log and the failures a test
 * asks for, and the servers made by its factory all work on that one world. A server method first
 * goes through record, which logs the call and may throw, and then answers from the world. The
 * variants starting with "send" run the same method at once and wrap its answer or exception in a
 * FakeCall, which hands it over when taken and keeps the world's count of open calls.
 */
#include "support/FakeNewsServer.h"

#include <algorithm>

#include "platform/Error.h"

namespace {
// An answer that the fake server has made at once, handed to the caller
// when it takes it.
class FakeCall : public NewsCall
{
public:
    // The call runs here, so the log shows the order of sending, not of taking. An exception is
    // kept and comes out when the answer is taken.
    FakeCall(FakeNewsWorld &world, const QString &method, qsizetype importBytes,
             const std::function<QByteArray()> &call)
        : m_world(world), m_method(method), m_importBytes(importBytes)
    {
        const qsizetype logged = world.log.size();
        try {
            m_answer = call();
        } catch (...) {
            m_failure = std::current_exception();
        }
        // The size of the log before the call is the index of the line the call added. As record
        // logs before it throws, a failed call gets its label too.
        m_label = world.log.value(logged);
        m_world.unanswered.append(m_label);
        // Labels start with the method name, as in "NewsArtText(1,5)". This call is already in the
        // list, so a single open call gives a peak of 1.
        const int underWay = int(std::count_if(m_world.unanswered.cbegin(), m_world.unanswered.cend(),
                                               [&](const QString &line) { return line.startsWith(method); }));
        m_world.peakUnanswered[method] = qMax(m_world.peakUnanswered.value(method), underWay);
        m_world.importBytesUnanswered += importBytes;
        m_world.peakImportBytes = qMax(m_world.peakImportBytes, m_world.importBytesUnanswered);
    }

    ~FakeCall() override
    {
        // An answer nobody took still has to leave the counts; m_taken keeps settle from running a
        // second time for one that was taken.
        if (!m_taken) {
            m_world.dropped.append(m_label);
            settle();
        }
    }

    bool hasArrived() override { return !m_world.answersLate; }

    QByteArray takeText() override
    {
        m_taken = true;
        // Settled before the callback and before the exception, so onAnswerTaken sees this call as
        // closed and a failed call does not stay in the counts.
        settle();
        if (m_world.onAnswerTaken)
            m_world.onAnswerTaken(m_label);
        if (m_failure)
            std::rethrow_exception(m_failure);
        return std::move(m_answer);
    }

    void takeDone() override { takeText(); }

private:
    void settle()
    {
        // Calls with equal labels have one entry each, so just one may go.
        m_world.unanswered.removeOne(m_label);
        m_world.importBytesUnanswered -= m_importBytes;
    }

    FakeNewsWorld &m_world;
    QString m_method;
    QString m_label;
    qsizetype m_importBytes;
    QByteArray m_answer;
    std::exception_ptr m_failure;
    bool m_taken = false;
};
} // namespace

void FakeNewsWorld::addGroup(const QByteArray &name, qint32 min, qint32 max)
{
    FakeGroup group;
    group.name = name;
    group.min = min;
    group.max = max;
    // With 64 bits, n can step past a max of 2147483647 without overflow. At most 100000 articles
    // are made; numbers beyond them lie in the range but have no text.
    for (qint64 n = min; n <= max && n - min < 100000; ++n)
        group.articles.insert(qint32(n), name + " article " + QByteArray::number(n) + "\r\n");
    groups.append(group);
}

void FakeNewsWorld::installFactory()
{
    // The factory keeps a pointer to this world, which must therefore outlive its use. A creation
    // that fails is logged as well.
    setNewsServerFactory([this](const QString &progId) -> std::unique_ptr<NewsServer> {
        log.append(QStringLiteral("create(%1)").arg(progId));
        if (failCreate)
            throw AutomationError(QStringLiteral("Klasse nicht registriert"));
        return std::make_unique<FakeNewsServer>(*this);
    });
}

FakeNewsServer::FakeNewsServer(FakeNewsWorld &world) : m_world(world)
{
    ++m_world.objectsCreated;
    ++m_world.objectsAlive;
}

FakeNewsServer::~FakeNewsServer()
{
    --m_world.objectsAlive;
    m_world.log.append(QStringLiteral("release"));
    // Called last, so the callback sees the lowered count and the "release" line.
    if (m_world.onRelease)
        m_world.onRelease();
}

void FakeNewsServer::record(const QString &call)
{
    m_world.log.append(call);
    // "NewsImport(ziel)#3": the third call whose line starts so.
    const auto matches = [&](const QString &failing) {
        const QString start = failing.section(QLatin1Char('#'), 0, 0);
        // An empty text would be the start of each call and make all of them fail; here it means
        // no failure.
        if (start.isEmpty() || !call.startsWith(start))
            return false;
        const int nth = failing.section(QLatin1Char('#'), 1).toInt();
        // Without "#" nth is 0 and each matching call fails. Otherwise the matching log lines are
        // counted, this call's own included, so "#3" fails at the third and lets the fourth
        // through.
        return nth == 0
            || nth == std::count_if(m_world.log.cbegin(), m_world.log.cend(),
                                    [&](const QString &line) { return line.startsWith(start); });
    };
    if (matches(m_world.failOn) || std::any_of(m_world.failOnEach.cbegin(), m_world.failOnEach.cend(), matches))
        throw AutomationError(QStringLiteral("Fehler im Server bei %1").arg(call));
}

FakeGroup &FakeNewsServer::groupOf(qint32 handle)
{
    // A handle is the index of the group plus 1, so 0 is not a valid one.
    if (handle < 1 || handle > m_world.groups.size())
        throw AutomationError(QStringLiteral("Unbekanntes Handle"));
    return m_world.groups[handle - 1];
}

qint32 FakeNewsServer::NewsGrpCount()
{
    record(QStringLiteral("NewsGrpCount"));
    ++m_countCalls;
    // Counted per server object: its second query can give another number than its first, as if
    // groups had come or gone in between.
    if (m_countCalls == 2 && m_world.secondCount)
        return *m_world.secondCount;
    return qint32(m_world.groups.size());
}

QByteArray FakeNewsServer::NewsGrpName(qint32 index)
{
    record(QStringLiteral("NewsGrpName(%1)").arg(index));
    if (index < 0 || index >= m_world.groups.size())
        throw AutomationError(QStringLiteral("Unbekannte Gruppe"));
    return m_world.groups[index].name;
}

qint32 FakeNewsServer::NewsGrpOpen(const QByteArray &group)
{
    record(QStringLiteral("NewsGrpOpen(%1)").arg(QString::fromUtf8(group)));
    for (qsizetype i = 0; i < m_world.groups.size(); ++i) {
        if (m_world.groups[i].name == group)
            return qint32(i + 1);
    }
    throw AutomationError(QStringLiteral("Gruppe nicht gefunden"));
}

qint32 FakeNewsServer::NewsArtNoMin(qint32 handle)
{
    record(QStringLiteral("NewsArtNoMin(%1)").arg(handle));
    return groupOf(handle).min;
}

qint32 FakeNewsServer::NewsArtNoMax(qint32 handle)
{
    record(QStringLiteral("NewsArtNoMax(%1)").arg(handle));
    return groupOf(handle).max;
}

QByteArray FakeNewsServer::NewsArtText(qint32 handle, qint32 number)
{
    record(QStringLiteral("NewsArtText(%1,%2)").arg(handle).arg(number));
    // A number without an article gives an empty text, not an error.
    return groupOf(handle).articles.value(number);
}

void FakeNewsServer::NewsImport(const QByteArray &text, const QByteArray &group,
                                bool keepsMessageId, bool secondFlag)
{
    record(QStringLiteral("NewsImport(%1)").arg(QString::fromUtf8(group)));
    // Reached only when record has not thrown, so a failed import is in the log but not in this
    // list.
    m_world.imported.append({group, text});
    m_world.importFlags.append({keepsMessageId, secondFlag});
}

void FakeNewsServer::NewsGrpClose(qint32 handle)
{
    record(QStringLiteral("NewsGrpClose(%1)").arg(handle));
}

NewsCallPtr FakeNewsServer::sent(const QString &method, qsizetype importBytes,
                                 const std::function<QByteArray()> &call)
{
    return std::make_unique<FakeCall>(m_world, method, importBytes, call);
}

NewsCallPtr FakeNewsServer::sendNewsGrpName(qint32 index)
{
    return sent(QStringLiteral("NewsGrpName"), 0, [=, this] { return NewsGrpName(index); });
}

NewsCallPtr FakeNewsServer::sendNewsArtText(qint32 handle, qint32 number)
{
    return sent(QStringLiteral("NewsArtText"), 0, [=, this] { return NewsArtText(handle, number); });
}

NewsCallPtr FakeNewsServer::sendNewsImport(const QByteArray &text, const QByteArray &group, bool keepsMessageId,
                                           bool reserved)
{
    // Capturing the parameters by reference is enough, because FakeCall runs the lambda in its
    // constructor, before this method returns.
    return sent(QStringLiteral("NewsImport"), text.size(), [&] {
        NewsImport(text, group, keepsMessageId, reserved);
        return QByteArray();
    });
}
