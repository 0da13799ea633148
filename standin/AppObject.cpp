/*
 * Serves the application's D-Bus interface from a store. handleMessage() takes a call and asks the
 * fault counter whether it should go wrong; answer() applies that fault around dispatch(), which
 * checks the arguments and runs the matching method. A StandinError thrown on the way becomes an
 * error reply. Clients open a group first and pass the handle to the range and text calls, where
 * m_handles turns it back into a group name. Articles and ranges are read from the store at each
 * call.
 */
#include "AppObject.h"

#include "StandinError.h"
#include "Store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <chrono>
#include <thread>

namespace {
using Handler = QDBusMessage (AppObject::*)(const QDBusMessage &);

// in and out are D-Bus signatures, with the types written one after another: "aysbb" is a byte
// array, a string and two booleans. They serve both the introspection text and, for in, the check
// of incoming calls.
struct Method
{
    QLatin1String name;
    QLatin1String in;
    QLatin1String out;
};

// The interface as it stands on the bus; dispatch() follows this table.
constexpr Method Methods[] = {
    {QLatin1String("NewsGrpCount"), QLatin1String(""), QLatin1String("i")},
    {QLatin1String("NewsGrpName"), QLatin1String("i"), QLatin1String("s")},
    {QLatin1String("NewsGrpOpen"), QLatin1String("s"), QLatin1String("i")},
    {QLatin1String("NewsArtNoMin"), QLatin1String("i"), QLatin1String("i")},
    {QLatin1String("NewsArtNoMax"), QLatin1String("i"), QLatin1String("i")},
    {QLatin1String("NewsArtText"), QLatin1String("ii"), QLatin1String("ay")},
    {QLatin1String("NewsImport"), QLatin1String("aysbb"), QLatin1String("")},
    {QLatin1String("NewsGrpClose"), QLatin1String("i"), QLatin1String("")},
};

// An invalid name is reported like an unknown group, and kinds without a name of their own share
// the general one. As there is no default label, compilers can warn when a new kind is not handled
// here.
QString errorName(StandinError::Kind kind)
{
    switch (kind) {
    case StandinError::Kind::UnknownGroup:
    case StandinError::Kind::InvalidName:
        return QStringLiteral("Tessaro.App.Error.UnknownGroup");
    case StandinError::Kind::InvalidHandle:
        return QStringLiteral("Tessaro.App.Error.InvalidHandle");
    case StandinError::Kind::InvalidIndex:
        return QStringLiteral("Tessaro.App.Error.InvalidIndex");
    case StandinError::Kind::GroupExists:
    case StandinError::Kind::Failed:
        break;
    }
    return QStringLiteral("Tessaro.App.Error.Failed");
}

QString argumentXml(QLatin1String signature, const char *direction)
{
    QString xml;
    // "aysbb" gives four arguments: "ay", "s", "b" and "b". An empty signature gives none.
    for (qsizetype i = 0; i < signature.size(); ++i) {
        // "ay" is the only two-letter type of the interface.
        const qsizetype length = signature[i] == QLatin1Char('a') ? 2 : 1;
        xml += QStringLiteral("      <arg type=\"%1\" direction=\"%2\"/>\n")
                   .arg(signature.mid(i, length), QLatin1String(direction));
        // Together with the loop's own step this moves past both letters of "ay".
        i += length - 1;
    }
    return xml;
}
} // namespace

// The store is kept by reference and must outlive this object.
AppObject::AppObject(Store &store, const FaultPlan &faults) : m_store(store), m_faults(faults) {}

// Describes just this interface and is built from the same table that dispatch() checks against,
// so the two agree. The path makes no difference.
QString AppObject::introspect(const QString &) const
{
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(AppInterface);
    for (const Method &method : Methods) {
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(method.name);
        xml += argumentXml(method.in, "in") + argumentXml(method.out, "out");
        xml += QStringLiteral("    </method>\n");
    }
    return xml + QStringLiteral("  </interface>\n");
}

// Returning false leaves the message to Qt; true says it has been dealt with here. A call may come
// without an interface name, which D-Bus allows, and is then taken as meant for this one.
bool AppObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Introspection and the bus's standard interfaces are Qt's business.
    if (!message.interface().isEmpty() && message.interface() != AppInterface)
        return false;
    // A client to be killed gets no answer after the one that set the kill off.
    m_kill.waitUntilDone();
    // Asked before the method name and arguments are checked, so a call that dispatch() will
    // refuse is passed to the counter too.
    const FaultPlan::Kind fault = m_faults.onCall(message.member());
    const QDBusMessage reply = answer(message, fault);
    // A call that wants no reply is still carried out; just the sending is skipped.
    if (message.isReplyRequired())
        connection.send(reply);
    // The kill is started after the reply was handed over. On a received message service() is the
    // sender's bus name, from which the bus finds the process ID.
    if (fault == FaultPlan::Kind::KillCaller)
        m_kill.start(connection.interface()->servicePid(message.service()).value(), m_faults.plan().delayMicros);
    return true;
}

// The place of each fault decides what the store has seen. ExitBefore and Error come ahead of
// dispatch(), so the call has no effect; ExitAfter comes behind it, so an import is stored though
// its caller gets no reply. Delay merely postpones a normal answer, and KillCaller is left to
// handleMessage().
QDBusMessage AppObject::answer(const QDBusMessage &call, FaultPlan::Kind fault)
{
    if (fault == FaultPlan::Kind::ExitBefore)
        endAbruptly();
    // Every client waits meanwhile: the stand-in serves one call at a time.
    if (fault == FaultPlan::Kind::Delay)
        std::this_thread::sleep_for(std::chrono::microseconds(m_faults.plan().delayMicros));
    if (fault == FaultPlan::Kind::Error)
        return call.createErrorReply(QStringLiteral("Tessaro.App.Error.Failed"),
                                     QStringLiteral("Absichtlicher Fehler bei %1 nach Fehlerplan").arg(call.member()));
    QDBusMessage reply = dispatch(call);
    if (fault == FaultPlan::Kind::ExitAfter)
        endAbruptly();
    return reply;
}

QDBusMessage AppObject::dispatch(const QDBusMessage &call)
{
    // In the order of Methods.
    static const Handler handlers[] = {
        &AppObject::NewsGrpCount, &AppObject::NewsGrpName,  &AppObject::NewsGrpOpen,
        &AppObject::NewsArtNoMin, &AppObject::NewsArtNoMax, &AppObject::NewsArtText,
        &AppObject::NewsImport,   &AppObject::NewsGrpClose,
    };
    // The index ties the two tables together: a method added to Methods needs its handler at the
    // same position, or calls reach the wrong function.
    for (size_t i = 0; i < std::size(Methods); ++i) {
        const Method &method = Methods[i];
        if (call.member() != method.name)
            continue;
        // The whole signature must match, which is why the methods below can read their arguments
        // by position without checking number or type.
        if (call.signature() != method.in)
            return call.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("Falsche Argumente für %1: erwartet \"%2\", erhalten \"%3\"")
                    .arg(method.name, method.in, call.signature()));
        // Only StandinError is turned into a reply here; other exceptions pass through.
        try {
            return (this->*handlers[i])(call);
        } catch (const StandinError &error) {
            return call.createErrorReply(errorName(error.kind()), error.text());
        }
    }
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                 QStringLiteral("Unbekannte Methode: %1").arg(call.member()));
}

QDBusMessage AppObject::NewsGrpCount(const QDBusMessage &call)
{
    // The cast fixes the reply's type as "i"; the list's own size type is wider and would go out
    // as another one.
    return call.createReply(qint32(m_store.groups().size()));
}

QDBusMessage AppObject::NewsGrpName(const QDBusMessage &call)
{
    const qint32 index = call.arguments().at(0).toInt();
    const QStringList groups = m_store.groups();
    // With three groups the indexes 0 to 2 are valid. The list is fetched anew for each call, so
    // an index can mean another group once groups were added or removed.
    if (index < 0 || index >= groups.size())
        throw StandinError(StandinError::Kind::InvalidIndex,
                           QStringLiteral("Ungültiger Gruppenindex: %1 (es gibt %2 Gruppen)")
                               .arg(index)
                               .arg(groups.size()));
    return call.createReply(groups.at(index));
}

QDBusMessage AppObject::NewsGrpOpen(const QDBusMessage &call)
{
    const QString group = call.arguments().at(0).toString();
    // Checked before a handle is given out, so that an unknown group uses none up.
    if (!m_store.hasGroup(group))
        throw StandinError(StandinError::Kind::UnknownGroup,
                           QStringLiteral("Unbekannte Gruppe: %1").arg(group));
    return call.createReply(m_handles.open(group));
}

QDBusMessage AppObject::NewsArtNoMin(const QDBusMessage &call)
{
    const QString group = m_handles.group(call.arguments().at(0).toInt());
    // Read at the time of the call, not when the group was opened, so a client sees changes made
    // since.
    return call.createReply(m_store.range(group).min);
}

QDBusMessage AppObject::NewsArtNoMax(const QDBusMessage &call)
{
    const QString group = m_handles.group(call.arguments().at(0).toInt());
    return call.createReply(m_store.range(group).max);
}

QDBusMessage AppObject::NewsArtText(const QDBusMessage &call)
{
    const QString group = m_handles.group(call.arguments().at(0).toInt());
    // A QByteArray goes out as "ay", so the text needs no conversion and keeps bytes that are not
    // valid UTF-8.
    return call.createReply(m_store.article(group, call.arguments().at(1).toInt()));
}

QDBusMessage AppObject::NewsImport(const QDBusMessage &call)
{
    // The group is given by name, so an import needs no open handle.
    const QByteArray text = call.arguments().at(0).toByteArray();
    const QString group = call.arguments().at(1).toString();
    // The article is on disk before the reply leaves.
    m_store.append(group, {text});
    return call.createReply();
}

QDBusMessage AppObject::NewsGrpClose(const QDBusMessage &call)
{
    m_handles.close(call.arguments().at(0).toInt());
    // The reply carries no value, yet it tells a waiting client that the handle has been dealt
    // with.
    return call.createReply();
}
