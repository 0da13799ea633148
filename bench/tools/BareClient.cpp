// The bare client: replays a file of calls that the stand-in recorded
// (TESSARO_STANDIN_RECORD) against Tessaro.App, with nothing else around
// them. It talks to the bus as trovale does (the owner's unique name, one
// blocking call at a time), maps the handles of the recorded run to those
// the server gives now, and passes each article text it loads on to the
// import that follows. Timing it beside trovale shows trovale's own cost.
//
//   bench_bare CALLS

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
const QString Service = QStringLiteral("Tessaro.App");
const QString Path = QStringLiteral("/Tessaro/App");
constexpr int TimeoutMs = 30000;

[[noreturn]] void die(const QString &text)
{
    std::fprintf(stderr, "bench_bare: %s\n", text.toLocal8Bit().constData());
    std::exit(1);
}

struct Call
{
    QString method;
    QList<QByteArray> arguments;
};

std::vector<Call> readCalls(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        die(QStringLiteral("cannot read %1").arg(path));
    std::vector<Call> calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split('\t');
        calls.push_back(Call{QString::fromUtf8(fields.takeFirst()), fields});
    }
    return calls;
}

class Replay
{
public:
    Replay() : m_bus(QDBusConnection::sessionBus())
    {
        const QDBusMessage owner = m_bus.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                           QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus"),
                                           QStringLiteral("GetNameOwner"))
                << Service,
            QDBus::Block, TimeoutMs);
        if (owner.type() != QDBusMessage::ReplyMessage)
            die(QStringLiteral("no owner of %1").arg(Service));
        m_owner = owner.arguments().constFirst().toString();
    }

    void run(const Call &call)
    {
        const QDBusMessage reply = send(call.method, argumentsOf(call));
        if (call.method == QLatin1String("NewsGrpOpen"))
            m_lastOpened = reply.arguments().constFirst().toInt();
        else if (call.method == QLatin1String("NewsArtText"))
            m_text = reply.arguments().constFirst().toByteArray();
    }

private:
    // The recorded run's handle stands for the handle its open gave; the
    // first use after an open tells which that was.
    qint32 handle(const QByteArray &recorded)
    {
        const qint32 old = recorded.toInt();
        const auto found = m_handles.constFind(old);
        if (found != m_handles.cend() && *found == m_lastOpened)
            return *found;
        m_handles.insert(old, m_lastOpened);
        return m_lastOpened;
    }

    QVariantList argumentsOf(const Call &call)
    {
        const QString &m = call.method;
        const QList<QByteArray> &a = call.arguments;
        if (m == QLatin1String("NewsGrpName"))
            return {a.at(0).toInt()};
        if (m == QLatin1String("NewsGrpOpen"))
            return {QString::fromUtf8(a.at(0))};
        if (m == QLatin1String("NewsArtText"))
            return {handle(a.at(0)), a.at(1).toInt()};
        if (m == QLatin1String("NewsImport"))
            return {m_text, QString::fromUtf8(a.at(1)), a.at(2) == "1", a.at(3) == "1"};
        if (m == QLatin1String("NewsArtNoMin") || m == QLatin1String("NewsArtNoMax")
            || m == QLatin1String("NewsGrpClose"))
            return {handle(a.at(0))};
        return {};
    }

    QDBusMessage send(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_owner, Path, Service, method);
        message.setArguments(arguments);
        message.setAutoStartService(false);
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, TimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            die(QStringLiteral("%1: %2").arg(method, reply.errorMessage()));
        return reply;
    }

    QDBusConnection m_bus;
    QString m_owner;
    QHash<qint32, qint32> m_handles;
    qint32 m_lastOpened = 0;
    QByteArray m_text;
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        die(QStringLiteral("usage: bench_bare CALLS"));
    const std::vector<Call> calls = readCalls(QString::fromLocal8Bit(argv[1]));
    Replay replay;
    for (const Call &call : calls)
        replay.run(call);
    return 0;
}
