// The bare client: replays a file of calls that the stand-in recorded
// (TESSARO_STANDIN_RECORD) against Tessaro.App, with nothing else around
// them. It talks to the bus as trovale does (the owner's unique name, one
// blocking call at a time), maps the handles of the recorded run to those
// the server gives now, and passes each article text it loads on to the
// import that follows. Timing it beside trovale shows trovale's own cost.
//
//   bench_bare CALLS

#include "TessaroContract.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
namespace Contract = TessaroContract;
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
                << QString(Contract::BusName),
            QDBus::Block, TimeoutMs);
        if (owner.type() != QDBusMessage::ReplyMessage)
            die(QStringLiteral("no owner of %1").arg(Contract::BusName));
        m_owner = owner.arguments().constFirst().toString();
    }

    void run(const Call &call)
    {
        const QDBusMessage reply = send(call.method, argumentsOf(call));
        if (call.method == Contract::NewsGrpOpen.name)
            m_lastOpened = reply.arguments().constFirst().toInt();
        else if (call.method == Contract::NewsArtText.name)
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

    // Each recorded argument converted to its type in the contract; a
    // handle mapped to the current run's, an article the text loaded last.
    QVariantList argumentsOf(const Call &call)
    {
        const auto method = std::find_if(Contract::Methods.cbegin(), Contract::Methods.cend(),
                                         [&](const Contract::Method &m) { return m.name == call.method; });
        if (method == Contract::Methods.cend())
            return {};
        QVariantList arguments;
        for (qsizetype i = 0; i < qsizetype(method->inArguments.size()); ++i) {
            const Contract::Argument &argument = method->inArguments[i];
            const QByteArray &recorded = call.arguments.at(i);
            if (argument.name == QLatin1String("handle"))
                arguments.append(handle(recorded));
            else if (argument.type == QLatin1String("ay"))
                arguments.append(m_text);
            else if (argument.type == QLatin1String("s"))
                arguments.append(QString::fromUtf8(recorded));
            else if (argument.type == QLatin1String("b"))
                arguments.append(recorded == "1");
            else
                arguments.append(recorded.toInt());
        }
        return arguments;
    }

    QDBusMessage send(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_owner, Contract::ObjectPath, Contract::Interface, method);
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
