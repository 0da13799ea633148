#include "platform/Automation.h"

#include "platform/Error.h"

#include <QDBusError>
#include <QDBusPendingCall>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <deque>
#include <initializer_list>

namespace {
// A category of the program's own, so that a run without a window keeps
// these lines while it drops Qt's.
Q_LOGGING_CATEGORY(busReasons, "trovale.bus")

std::chrono::milliseconds currentTimeout = DefaultAutomationCallTimeout;

const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// Not among QDBusError's types: the answer for a unique name that is gone.
const QString NameHasNoOwner = QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");

int timeoutMs()
{
    return int(currentTimeout.count());
}

QString objectPathFor(const QString &progId)
{
    return QLatin1Char('/') + QString(progId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString timeoutInSeconds()
{
    return QLocale(QLocale::German).toString(double(currentTimeout.count()) / 1000.0, 'g', 3);
}

bool isError(const QDBusMessage &reply, QDBusError::ErrorType type)
{
    return reply.errorName() == QDBusError::errorString(type);
}

bool isErrorOf(const QDBusMessage &reply, std::initializer_list<QDBusError::ErrorType> types)
{
    return std::any_of(types.begin(), types.end(),
                       [&](QDBusError::ErrorType type) { return isError(reply, type); });
}

QString reasonOf(const QDBusMessage &reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// Errors that D-Bus itself (the daemon or a peer's bus library) names carry
// English texts for developers; the user reads a German sentence instead.
bool isBusError(const QDBusMessage &reply)
{
    return reply.errorName().startsWith(QLatin1String("org.freedesktop.DBus.Error."))
        || reply.errorName().startsWith(QLatin1String("org.qtproject.QtDBus.Error."));
}

// The bus's own reason goes to standard error, for whoever looks into a
// failure; the sentence the user reads stays German.
void reportBusReason(const QString &subject, const QString &errorName, const QString &reason)
{
    qCWarning(busReasons, "D-Bus meldet zu %s: %s: %s", qPrintable(subject), qPrintable(errorName),
             qPrintable(reason));
}

void reportBusReason(const QString &subject, const QDBusMessage &reply)
{
    reportBusReason(subject, reply.errorName(), reply.errorMessage());
}

QDBusMessage callBus(const QDBusConnection &connection, const QString &method,
                     const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(BusService, BusPath, BusService, method);
    message.setArguments(arguments);
    return connection.call(message, QDBus::Block, timeoutMs());
}

// NoReply comes both when our own timeout ran out and when the server went
// away in the middle of the call; whether it is still on the bus tells which.
[[noreturn]] void raiseNoReply(const QString &method, const QDBusConnection &connection,
                               const QString &owner)
{
    const QDBusMessage alive = callBus(connection, QStringLiteral("NameHasOwner"), {owner});
    if (alive.signature() == QLatin1String("b") && !alive.arguments().constFirst().toBool())
        throw AutomationError(
            QStringLiteral("Das OLE-Objekt hat sich beendet, ohne auf '%1' zu antworten.")
                .arg(method));
    throw AutomationError(
        QStringLiteral("Zeitüberschreitung: Das OLE-Objekt hat auf '%1' nicht innerhalb "
                       "von %2 Sekunden geantwortet.")
            .arg(method, timeoutInSeconds()));
}

// The German sentence for an error that D-Bus named. A missing object or
// interface is, to an automation client, a method the object lacks.
QString busErrorText(const QString &method, const QDBusMessage &reply)
{
    if (isErrorOf(reply, {QDBusError::UnknownMethod, QDBusError::UnknownObject,
                          QDBusError::UnknownInterface, QDBusError::UnknownProperty}))
        return QStringLiteral("Methode '%1' wird vom OLE-Objekt nicht unterstützt").arg(method);
    if (isErrorOf(reply, {QDBusError::InvalidArgs, QDBusError::InvalidSignature}))
        return QStringLiteral("Das OLE-Objekt hat die Argumente von '%1' nicht angenommen.")
            .arg(method);
    if (isError(reply, QDBusError::AccessDenied))
        return QStringLiteral("Der Sitzungsbus (D-Bus) verweigert den Aufruf von '%1'.")
            .arg(method);
    return QStringLiteral("Der Sitzungsbus (D-Bus) konnte '%1' nicht ausführen.").arg(method);
}

[[noreturn]] void raiseCallError(const QString &method, const QDBusMessage &reply,
                                 const QDBusConnection &connection, const QString &owner)
{
    if (isErrorOf(reply, {QDBusError::NoReply, QDBusError::Timeout, QDBusError::TimedOut}))
        raiseNoReply(method, connection, owner);
    if (isError(reply, QDBusError::ServiceUnknown) || reply.errorName() == NameHasNoOwner)
        throw AutomationError(
            QStringLiteral("Das OLE-Objekt ist nicht mehr erreichbar (Aufruf von '%1').")
                .arg(method));
    if (isError(reply, QDBusError::Disconnected))
        throw AutomationError(
            QStringLiteral("Die Verbindung zum Sitzungsbus (D-Bus) ist getrennt (Aufruf von '%1').")
                .arg(method));
    if (reply.type() != QDBusMessage::ErrorMessage)
        throw AutomationError(
            QStringLiteral("Keine gültige Antwort des OLE-Objekts auf '%1'.").arg(method));
    if (isBusError(reply)) {
        reportBusReason(QLatin1Char('\'') + method + QLatin1Char('\''), reply);
        throw AutomationError(busErrorText(method, reply));
    }
    // The server's own message, as sent: a multi-line text stays whole.
    throw AutomationError(reasonOf(reply));
}

QVariant singleResult(const QString &method, const QDBusMessage &reply, const QString &signature)
{
    if (reply.signature() != signature) {
        const QString received = reply.signature().isEmpty()
            ? QStringLiteral("kein Ergebnis")
            : reply.signature();
        throw AutomationError(QStringLiteral("Das OLE-Objekt hat auf '%1' ein Ergebnis vom "
                                             "falschen Typ geliefert (erwartet: %2, erhalten: %3).")
                                  .arg(method, signature, received));
    }
    return reply.arguments().constFirst();
}

AutomationError notRegistered(const QString &progId, const QDBusMessage &reply)
{
    reportBusReason(progId, reply);
    return AutomationError(QStringLiteral("Klasse nicht registriert: %1").arg(progId));
}

// The unique name of the process that owns progId, started by the bus when
// nobody owns it yet. A look at the name alone never starts a server.
QString ownerOf(const QDBusConnection &connection, const QString &progId)
{
    const QString getOwner = QStringLiteral("GetNameOwner");
    QDBusMessage owner = callBus(connection, getOwner, {progId});
    if (owner.type() != QDBusMessage::ReplyMessage) {
        const QDBusMessage started =
            callBus(connection, QStringLiteral("StartServiceByName"), {progId, 0u});
        if (started.type() != QDBusMessage::ReplyMessage)
            throw notRegistered(progId, started);
        owner = callBus(connection, getOwner, {progId});
        if (owner.type() != QDBusMessage::ReplyMessage)
            throw notRegistered(progId, owner);
    }
    return singleResult(getOwner, owner, QStringLiteral("s")).toString();
}
} // namespace

void setAutomationCallTimeout(std::chrono::milliseconds timeout)
{
    currentTimeout = timeout.count() > 0 ? timeout : DefaultAutomationCallTimeout;
}

AutomationObject::AutomationObject(const QString &progId)
    : AutomationObject(progId, QDBusConnection::sessionBus())
{
}

AutomationObject::AutomationObject(const QString &progId, const QDBusConnection &connection)
    : m_connection(connection), m_progId(progId), m_path(objectPathFor(progId))
{
    if (!m_connection.isConnected()) {
        const QDBusError why = m_connection.lastError();
        reportBusReason(progId, why.name(), why.message());
        throw AutomationError(QStringLiteral("Keine Verbindung zum Sitzungsbus (D-Bus)."));
    }
    m_owner = ownerOf(m_connection, progId);
}

// Addressed to the owner's unique name: a server that died is not replaced
// behind our back by a fresh one that knows none of our handles.
QDBusMessage AutomationObject::messageFor(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_owner, m_path, m_progId, method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    return message;
}

QDBusMessage AutomationObject::call(const QString &method, const QVariantList &arguments)
{
    const QDBusMessage reply = m_connection.call(messageFor(method, arguments), QDBus::Block, timeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage)
        raiseCallError(method, reply, m_connection, m_owner);
    return reply;
}

qint32 AutomationObject::callInt(const QString &method, const QVariantList &arguments)
{
    return singleResult(method, call(method, arguments), QStringLiteral("i")).toInt();
}

QString AutomationObject::callString(const QString &method, const QVariantList &arguments)
{
    return singleResult(method, call(method, arguments), QStringLiteral("s")).toString();
}

QByteArray AutomationObject::callBytes(const QString &method, const QVariantList &arguments)
{
    return singleResult(method, call(method, arguments), QStringLiteral("ay")).toByteArray();
}

void AutomationObject::callVoid(const QString &method, const QVariantList &arguments)
{
    call(method, arguments);
}

void AutomationObject::callEachString(const QString &method, const QList<QVariantList> &argumentLists,
                                      const std::function<void(const QString &)> &take, int window)
{
    std::deque<QDBusPendingCall> underWay;
    qsizetype sent = 0;
    for (qsizetype answered = 0; answered < argumentLists.size(); ++answered) {
        for (; sent < argumentLists.size() && qsizetype(underWay.size()) < qMax(window, 1); ++sent)
            underWay.push_back(m_connection.asyncCall(messageFor(method, argumentLists[sent]), timeoutMs()));
        QDBusPendingCall next = underWay.front();
        underWay.pop_front();
        next.waitForFinished();
        const QDBusMessage reply = next.reply();
        if (reply.type() != QDBusMessage::ReplyMessage)
            raiseCallError(method, reply, m_connection, m_owner);
        take(singleResult(method, reply, QStringLiteral("s")).toString());
    }
}
