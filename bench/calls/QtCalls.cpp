// The call benchmark's two ends on plain QtDBus.
//
//   bench_calls_qt serve               owns Tessaro.App, answers on the main thread
//   bench_calls_qt serve --bus-thread  answers on the thread that reads the bus
//   bench_calls_qt call COUNT          COUNT NewsArtText + NewsImport pairs,
//                                      blocking calls to the owner's unique
//                                      name; prints what one call cost
//                                      (ClientReport)

#include "CallPlan.h"
#include "TessaroContract.h"
#include "ClientReport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {
namespace Contract = TessaroContract;

// Ends the whole process with code 1, whichever thread calls it, so the functions below need no
// error results.
[[noreturn]] void die(const QString &text)
{
    std::fprintf(stderr, "bench_calls_qt: %s\n", qPrintable(text));
    std::exit(1);
}

// Receives the raw messages for its path and answers them in handleMessage(), from one article
// built at construction, so that building the text adds nothing to the cost of a call.
class ArticleObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Qt delivers to the thread the object belongs to. The check makes sure that the mode
        // chosen in serve() is the one being measured.
        if (QThread::currentThread() != thread())
            die(QStringLiteral("called on another thread than the object's"));
        const QList<QVariant> arguments = message.arguments();
        if (message.member() == Contract::NewsArtText.name)
            return connection.send(message.createReply(QVariant(m_article)));
        // An import of the wrong size fails this test and falls through to the error reply, just
        // as an unknown member does.
        if (message.member() == Contract::NewsImport.name && arguments.value(0).toByteArray().size() == m_article.size())
            return connection.send(message.createReply());
        return connection.send(message.createErrorReply(Contract::Errors::Failed, message.member()));
    }

private:
    const QByteArray m_article = QByteArray(callplan::ArticleBytes, 'x');
};

int serve(bool onBusThread)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ArticleObject object;
    if (onBusThread) {
        // The bus interface object lives on the thread that reads the bus;
        // Qt calls an object of that thread there, without a detour.
        QThread *busThread = bus.interface()->thread();
        if (busThread == QThread::currentThread())
            die(QStringLiteral("no bus thread"));
        // The move has to come before the registration, since calls can arrive as soon as the
        // object is registered. It must also be made from the thread that owns the object, which
        // is still this one.
        object.moveToThread(busThread);
    }
    // The object is registered before the name, so a client that finds an owner for the name also
    // finds the object behind it.
    if (!bus.registerVirtualObject(Contract::ObjectPath, &object) || !bus.registerService(Contract::BusName))
        die(QStringLiteral("cannot serve: %1").arg(bus.lastError().message()));
    return QCoreApplication::exec();
}

// Resolves the unique name once. Later calls stay with that connection even if the well-known name
// changes hands.
QString owner(const QDBusConnection &bus)
{
    const QString name = bus.interface()->serviceOwner(Contract::BusName);
    if (name.isEmpty())
        die(QStringLiteral("%1 has no owner").arg(Contract::BusName));
    return name;
}

QDBusMessage call(const QDBusConnection &bus, const QString &server, const Contract::Method &method,
                  const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(server, Contract::ObjectPath, Contract::Interface, method.name);
    message.setArguments(arguments);
    // Blocks without running an event loop. A timeout comes back as an error message too, so the
    // type check below covers it along with error replies from the server.
    const QDBusMessage reply = bus.call(message, QDBus::Block, callplan::TimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        die(QStringLiteral("%1: %2").arg(method.name, reply.errorMessage()));
    return reply;
}

int callPairs(int count)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString server = owner(bus);
    const QString target = QLatin1String(callplan::Target);
    // The clock starts at construction, so connecting and looking up the owner stay out of the
    // figures.
    const ClientReport report;
    for (int i = 1; i <= count; ++i) {
        const QByteArray article = call(bus, server, Contract::NewsArtText, {qint32(1), qint32(i)})
                                       .arguments().value(0).toByteArray();
        if (article.size() != callplan::ArticleBytes)
            die(QStringLiteral("article of %1 bytes").arg(article.size()));
        call(bus, server, Contract::NewsImport, {article, target, false, false});
    }
    // Each pass makes two calls: a COUNT of 500 divides the totals by 1000.
    report.print(2 * count);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("serve")})
        return serve(false);
    if (arguments == QStringList{QStringLiteral("serve"), QStringLiteral("--bus-thread")})
        return serve(true);
    // toInt() answers 0 for text that is not a number, so "call abc" and "call 0" both end at the
    // usage line with code 2.
    if (arguments.value(0) == QLatin1String("call") && arguments.size() == 2 && arguments[1].toInt() > 0)
        return callPairs(arguments[1].toInt());
    std::fprintf(stderr, "usage: bench_calls_qt serve [--bus-thread] | call COUNT\n");
    return 2;
}
