// bus_test_peer: a small automation server for the bus tests. It owns the
// bus name given as its argument, answers late-bound calls at the matching
// object path and interface, and prints "ready" once the name is taken.
//
// Besides the eight news methods (over a tiny fixed set of groups; a call
// must have the contract's signature, as the servers demand) it offers
// methods that misbehave on purpose: Fail, FailSilently, BusError, Stall, Die.
// Optional arguments put the object at another path, or under another
// interface, than the bus name gives.

#include "TessaroContract.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

namespace {
namespace C = TessaroContract;

// Gives the 256 byte values from 0 to 255 in order, so that zero bytes, line ends and bytes above
// 127 all travel in a reply. The counter is an int because an 8-bit one could never get past 255
// and the loop would not end.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b <= 255; ++b)
        bytes.append(char(b));
    return bytes;
}

// The position in this list is the index that NewsGrpName takes and the offset of the group's
// handle. One name has an umlaut, so text beyond ASCII is carried too.
const QStringList Groups = {QStringLiteral("de.test.eins"), QStringLiteral("de.test.ärger"),
                            QStringLiteral("alt.binaries.bunt")};
// A handle is this number plus the group's index, so the three groups have 100 to 102. An index
// passed where a handle belongs (0 to 2) is therefore refused by groupReply().
constexpr int FirstHandle = 100;

QString boolText(const QVariant &value)
{
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
}

// Answers calls by hand rather than through Qt's meta-object system, which leaves signature
// checks, odd errors and missing replies to this class. handleMessage() gives each call to
// answer(), which finds the member in table() and runs its handler. What handlers must remember
// between calls is kept in m_log and m_lastImport, which CallLog and LastImport hand back.
class Peer : public QDBusVirtualObject
{
public:
    explicit Peer(const QString &interface) : m_interface(interface) {}

    QString introspect(const QString &) const override { return {}; }

    // Returns true even when nothing was sent: false would make Qt answer with an error of its
    // own, and Stall could not leave its caller waiting.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const std::optional<QDBusMessage> reply = answer(message);
        if (reply)
            connection.send(*reply);
        return true;
    }

private:
    using Handler = std::function<std::optional<QDBusMessage>(const QDBusMessage &)>;
    // The signature is the D-Bus input signature a call must match exactly: empty for no
    // arguments, "*" for whatever comes.
    struct Method
    {
        QString signature;
        Handler handler;
    };

    // Checks interface, member and signature in that order, each with its own error, before a
    // handler runs. Handlers can thus read their arguments by position without counting them.
    // EchoBytes called with a string, for example, gets InvalidArgs with "wrong arguments: s". A
    // call that names no interface is refused as well, though D-Bus allows leaving it out.
    std::optional<QDBusMessage> answer(const QDBusMessage &message)
    {
        if (message.interface() != m_interface)
            return message.createErrorReply(QDBusError::UnknownInterface,
                                            QStringLiteral("No such interface"));
        const auto methods = table();
        const auto it = methods.find(message.member());
        if (it == methods.end())
            return message.createErrorReply(QDBusError::UnknownMethod,
                                            QStringLiteral("No such method ") + message.member());
        const QString &signature = it->second.signature;
        if (signature != QLatin1String("*") && signature != message.signature())
            return message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("wrong arguments: ") + message.signature());
        return it->second.handler(message);
    }

    // The index must be in range, which the signature check in answer() has to ensure beforehand.
    // The "*" entry skips that check, so its handler must not use this.
    static QVariant arg(const QDBusMessage &message, int i) { return message.arguments().at(i); }

    // Turns the handle in the first argument back into a group index and replies with what value
    // gives for it. Handle 101 becomes index 1; 99 and 103 become -1 and 3 and get the BadHandle
    // error without value being run.
    std::optional<QDBusMessage> groupReply(const QDBusMessage &message,
                                           const std::function<QVariant(int group)> &value)
    {
        const int group = arg(message, 0).toInt() - FirstHandle;
        if (group < 0 || group >= Groups.size())
            return message.createErrorReply(QStringLiteral("Trovale.Test.Error.BadHandle"),
                                            QStringLiteral("unknown handle"));
        return message.createReply(value(group));
    }

    // Built afresh for each call, so nothing kept in the table lasts; state belongs in the
    // members. The handlers run after this function has returned, so they must capture the local
    // helpers reply and log by value, as [=, this] does. A reference to them would dangle.
    std::map<QString, Method> table()
    {
        const auto reply = [](const QDBusMessage &m, const QVariantList &values = {}) {
            return std::optional<QDBusMessage>(m.createReply(values));
        };
        const auto log = [this](const QString &line) { m_log.append(line); };
        return {
            {QStringLiteral("Signature"), {QStringLiteral("*"), [=, this](auto &m) {
                 // Tells the caller how its arguments arrived on the bus: an int and a string give
                 // "is".
                 return reply(m, {m.signature()});
             }}},
            {QStringLiteral("Number"), {QString(), [=, this](auto &m) { return reply(m, {42}); }}},
            {QStringLiteral("Text"), {QString(), [=, this](auto &m) {
                 return reply(m, {QStringLiteral("zweiundvierzig")});
             }}},
            {QStringLiteral("Nothing"), {QString(), [=, this](auto &m) { return reply(m); }}},
            // Values of types that the typed calls never ask for.
            {QStringLiteral("Mixed"), {QString(), [=, this](auto &m) {
                 // Goes out as five values with the signature "xdasby". The first is
                 // -5497558138880, too large for 32 bits, so a reader that narrows it shows up.
                 return reply(m, {qint64(-5) << 40, 2.5, QStringList{QStringLiteral("a"), QStringLiteral("ö")},
                                  false, QVariant::fromValue(uchar(7))});
             }}},
            {QStringLiteral("AllBytes"), {QString(), [=, this](auto &m) {
                 // A byte array travels with its length, as "ay", so the zero byte at its start
                 // does not end it.
                 return reply(m, {allBytes()});
             }}},
            {QStringLiteral("EchoBytes"), {QStringLiteral("ay"), [=, this](auto &m) {
                 return reply(m, {arg(m, 0)});
             }}},
            {QStringLiteral("Fail"), {QString(), [](auto &m) {
                 // The error text has several lines in the form of a Python traceback, with the
                 // actual reason only in the last one.
                 return std::optional<QDBusMessage>(m.createErrorReply(
                     QStringLiteral("Trovale.Test.Error.Failed"),
                     QStringLiteral("Traceback (most recent call last):\n"
                                    "  File \"server.py\", line 7, in <module>\n"
                                    "ValueError: Gruppe kaputt")));
             }}},
            {QStringLiteral("FailSilently"), {QString(), [](auto &m) {
                 // The error text is empty, so the caller has only the error's name to go by.
                 return std::optional<QDBusMessage>(
                     m.createErrorReply(QStringLiteral("Trovale.Test.Error.Silent"), QString()));
             }}},
            // An error of the name given, with an English text as the bus
            // library would send it.
            {QStringLiteral("BusError"), {QStringLiteral("s"), [](auto &m) {
                 return std::optional<QDBusMessage>(m.createErrorReply(
                     arg(m, 0).toString(), QStringLiteral("English reason from the bus")));
             }}},
            // Answers after working for the milliseconds given; calls
            // that come meanwhile wait their turn.
            {QStringLiteral("Work"), {QStringLiteral("i"), [=, this](auto &m) {
                 QThread::msleep(ulong(arg(m, 0).toInt()));
                 return reply(m);
             }}},
            {QStringLiteral("Stall"), {QString(), [](auto &) {
                 // The empty optional makes handleMessage() send nothing, so the caller waits
                 // until its own timeout or until the peer is gone.
                 return std::optional<QDBusMessage>();
             }}},
            {QStringLiteral("Die"), {QString(), [](auto &) -> std::optional<QDBusMessage> {
                 ::_exit(3);
             }}},
            {QStringLiteral("Quit"), {QString(), [=, this](auto &m) {
                 // Leaves the quitting to the event loop instead of ending at once as Die does, so
                 // that the reply can still go out.
                 QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                 return reply(m);
             }}},
            {QStringLiteral("CallLog"), {QString(), [=, this](auto &m) {
                 // One line for each news call since the peer started, in the order they were
                 // handled; the log is never cleared. Calls refused for their signature are
                 // missing, as their handler did not run, but those refused for a bad index, name
                 // or handle are there, as handlers log first.
                 return reply(m, {m_log.join(QLatin1Char('\n'))});
             }}},
            {QStringLiteral("LastImport"), {QString(), [=, this](auto &m) {
                 // An empty array until the first NewsImport; after that the bytes of the latest
                 // one.
                 return reply(m, {m_lastImport});
             }}},

            {QString(C::NewsGrpCount.name), {QString(C::NewsGrpCount.in), [=, this](auto &m) {
                 log(QStringLiteral("NewsGrpCount()"));
                 return reply(m, {int(Groups.size())});
             }}},
            {QString(C::NewsGrpName.name), {QString(C::NewsGrpName.in), [=, this](auto &m) {
                 const int index = arg(m, 0).toInt();
                 log(QStringLiteral("NewsGrpName(%1)").arg(index));
                 if (index < 0 || index >= Groups.size())
                     return std::optional<QDBusMessage>(
                         m.createErrorReply(QStringLiteral("Trovale.Test.Error.BadIndex"),
                                            QStringLiteral("no group")));
                 return reply(m, {Groups.at(index)});
             }}},
            {QString(C::NewsGrpOpen.name), {QString(C::NewsGrpOpen.in), [=, this](auto &m) {
                 const QString name = arg(m, 0).toString();
                 log(QStringLiteral("NewsGrpOpen(%1)").arg(name));
                 // The match is exact, including case: "de.test.ärger" has index 1 and so gets
                 // handle 101, while "De.Test.Eins" gives -1 and the NoGroup error.
                 const int index = int(Groups.indexOf(name));
                 if (index < 0)
                     return std::optional<QDBusMessage>(m.createErrorReply(
                         QStringLiteral("Trovale.Test.Error.NoGroup"), QStringLiteral("no group")));
                 return reply(m, {FirstHandle + index});
             }}},
            {QString(C::NewsArtNoMin.name), {QString(C::NewsArtNoMin.in), [=, this](auto &m) {
                 log(QStringLiteral("NewsArtNoMin(%1)").arg(arg(m, 0).toInt()));
                 // The groups start at 10, 20 and 30, so a mixed-up handle shows in the number
                 // returned.
                 return groupReply(m, [](int group) { return QVariant(10 * (group + 1)); });
             }}},
            {QString(C::NewsArtNoMax.name), {QString(C::NewsArtNoMax.in), [=, this](auto &m) {
                 log(QStringLiteral("NewsArtNoMax(%1)").arg(arg(m, 0).toInt()));
                 // Four above the minimum: the first group runs from 10 to 14, the last from 30 to
                 // 34.
                 return groupReply(m, [](int group) { return QVariant(10 * (group + 1) + 4); });
             }}},
            {QString(C::NewsArtText.name), {QString(C::NewsArtText.in), [=, this](auto &m) {
                 const int number = arg(m, 1).toInt();
                 log(QStringLiteral("NewsArtText(%1,%2)").arg(arg(m, 0).toInt()).arg(number));
                 return groupReply(m, [number](int group) {
                     // The text names the group's index, not its handle: handle 101 and number 22
                     // give "1:22", a line end and the 256 byte values, 262 bytes in all. The
                     // number is not held against the group's range.
                     return QVariant(QByteArray::number(group) + ':' + QByteArray::number(number)
                                     + "\r\n" + allBytes());
                 });
             }}},
            {QString(C::NewsImport.name), {QString(C::NewsImport.in), [=, this](auto &m) {
                 // The article's bytes are kept apart because the log is text; the log line has
                 // only the other three arguments. They are filled in by one arg() call, so a "%2"
                 // inside the first is not replaced.
                 m_lastImport = arg(m, 0).toByteArray();
                 log(QStringLiteral("NewsImport(%1,%2,%3)")
                         .arg(arg(m, 1).toString(), boolText(arg(m, 2)), boolText(arg(m, 3))));
                 return reply(m);
             }}},
            {QString(C::NewsGrpClose.name), {QString(C::NewsGrpClose.in), [=, this](auto &m) {
                 // Open groups have no state here, so closing only leaves a log line; the handle
                 // is not checked and goes on working.
                 log(QStringLiteral("NewsGrpClose(%1)").arg(arg(m, 0).toInt()));
                 return reply(m);
             }}},
        };
    }

    QString m_interface;
    QStringList m_log;
    QByteArray m_lastImport;
};

// Started by a bus of its own (activation), the peer talks to that bus.
// Either way on a connection of its own: the shared session connection may
// hand over calls that came before the event loop ran after later ones.
QDBusConnection peerBus()
{
    // A bus sets this variable for the services it starts itself; when the peer is started by hand
    // or by a test, it is normally unset and reads as empty.
    const QByteArray starter = qgetenv("DBUS_STARTER_ADDRESS");
    if (starter.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer"));
    return QDBusConnection::connectToBus(QString::fromUtf8(starter), QStringLiteral("starter"));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // argc counts the program itself, so one to three arguments are accepted.
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: bus_test_peer <bus name> [<object path> [<interface>]]\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    // Turns "Tessaro.App" into "/Tessaro/App". The replacement works in place, so it is done on a
    // copy; name is still needed for the interface and the registration.
    const QString path = argc > 2
        ? QString::fromLocal8Bit(argv[2])
        : QLatin1Char('/') + QString(name).replace(QLatin1Char('.'), QLatin1Char('/'));
    const QString interface = argc > 3 ? QString::fromLocal8Bit(argv[3]) : name;

    QDBusConnection bus = peerBus();
    Peer peer(interface);
    // The object goes up before the name is taken, so whoever sees the name on the bus finds the
    // object already there. If the path fails, the name is not asked for.
    if (!bus.registerVirtualObject(path, &peer) || !bus.registerService(name)) {
        std::fprintf(stderr, "bus_test_peer: cannot own %s: %s\n", argv[1],
                     qPrintable(bus.lastError().message()));
        return 2;
    }
    std::printf("ready\n");
    // Standard output is a pipe under BusTestPeer and so is buffered in blocks; without the flush
    // the line would stay here and the constructor would wait out its ten seconds.
    std::fflush(stdout);

    // Never outlive the test that started it, nor the bus it serves.
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    // Looks five times a second whether the bus connection still stands. The captured bus is a
    // local of main(), which outlives the event loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    watch.start(200);
    return app.exec();
}
