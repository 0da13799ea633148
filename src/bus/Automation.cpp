#include "bus/Automation.h"

#include "bus/BusValues.h"
#include "bus/SdBus.h"
#include "bus/ServerHint.h"
#include "platform/Error.h"

#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <initializer_list>

namespace {
// A category of the program's own, so that a run without a window keeps
// these lines while it drops Qt's.
Q_LOGGING_CATEGORY(busReasons, "trovale.bus")

std::chrono::milliseconds currentTimeout = DefaultAutomationCallTimeout;
std::function<void()> waitHook;

constexpr const char *BusService = "org.freedesktop.DBus";
constexpr const char *BusPath = "/org/freedesktop/DBus";

uint64_t timeoutUsec()
{
    return uint64_t(currentTimeout.count()) * 1000;
}

QByteArray objectPathFor(const QString &progId)
{
    return '/' + progId.toUtf8().replace('.', '/');
}

QString timeoutInSeconds()
{
    return QLocale(QLocale::German).toString(double(currentTimeout.count()) / 1000.0, 'g', 3);
}

bool isOneOf(const BusFailure &failure, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (sd_bus_error_has_name(failure.get(), name))
            return true;
    return false;
}

QString reasonOf(const BusFailure &failure)
{
    return failure.message().isEmpty() ? failure.name() : failure.message();
}

// Errors that D-Bus itself (the daemon, a peer's bus library, or sd-bus
// naming an errno) names carry English texts for developers; the user reads
// a German sentence instead.
bool isBusError(const BusFailure &failure)
{
    const QString name = failure.name();
    return name.startsWith(QLatin1String("org.freedesktop.DBus.Error."))
        || name.startsWith(QLatin1String("org.qtproject.QtDBus.Error."))
        || name.startsWith(QLatin1String("System.Error."));
}

// sd-bus tells of a connection that went away by errno, not always by name.
bool isLostConnection(int code)
{
    return code == -ECONNRESET || code == -ENOTCONN || code == -EPIPE || code == -ESHUTDOWN
        || code == -ECONNABORTED;
}

// The bus's own reason goes to standard error, for whoever looks into a
// failure; the sentence the user reads stays German.
void reportBusReason(const QString &subject, const BusFailure &failure)
{
    qCWarning(busReasons, "D-Bus meldet zu %s: %s: %s", qPrintable(subject), qPrintable(failure.name()),
              qPrintable(failure.message()));
}

// A call to the bus daemon itself; null with the failure filled in when
// it fails.
template<typename... Arguments>
SdBusMessagePtr callDaemon(sd_bus *bus, BusFailure &failure, const char *method, const char *types,
                           Arguments... arguments)
{
    sd_bus_message *message = nullptr;
    int result = sd_bus_message_new_method_call(bus, &message, BusService, BusPath, BusService, method);
    const SdBusMessagePtr call(message);
    if (result >= 0)
        result = sd_bus_message_append(message, types, arguments...);
    sd_bus_message *reply = nullptr;
    if (result >= 0)
        result = sd_bus_call(bus, message, timeoutUsec(), failure.get(), &reply);
    else
        sd_bus_error_set_errno(failure.get(), result);
    return SdBusMessagePtr(result < 0 ? nullptr : reply);
}

[[noreturn]] void raiseDisconnected(const QString &method)
{
    throw AutomationError(
        QStringLiteral("Die Verbindung zum Sitzungsbus (D-Bus) ist getrennt (Aufruf von '%1').").arg(method));
}

// NoReply comes both when our own timeout ran out and when the server went
// away in the middle of the call; whether it is still on the bus tells which.
[[noreturn]] void raiseNoReply(const QString &method, sd_bus *bus, const char *owner)
{
    if (sd_bus_is_open(bus) <= 0)
        raiseDisconnected(method);
    BusFailure failure;
    const SdBusMessagePtr alive = callDaemon(bus, failure, "NameHasOwner", "s", owner);
    int hasOwner = 1;
    if (alive && sd_bus_message_has_signature(alive.get(), "b")
        && sd_bus_message_read_basic(alive.get(), 'b', &hasOwner) >= 0 && !hasOwner)
        throw AutomationError(
            QStringLiteral("Das OLE-Objekt hat sich beendet, ohne auf '%1' zu antworten.").arg(method));
    throw AutomationError(QStringLiteral("Zeitüberschreitung: Das OLE-Objekt hat auf '%1' nicht innerhalb "
                                         "von %2 Sekunden geantwortet.")
                              .arg(method, timeoutInSeconds()));
}

// The German sentence for an error that D-Bus named. A missing object or
// interface is, to an automation client, a method the object lacks.
QString busErrorText(const QString &method, const BusFailure &failure)
{
    if (isOneOf(failure, {SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_OBJECT,
                          SD_BUS_ERROR_UNKNOWN_INTERFACE, SD_BUS_ERROR_UNKNOWN_PROPERTY}))
        return QStringLiteral("Methode '%1' wird vom OLE-Objekt nicht unterstützt").arg(method);
    if (isOneOf(failure, {SD_BUS_ERROR_INVALID_ARGS, SD_BUS_ERROR_INVALID_SIGNATURE}))
        return QStringLiteral("Das OLE-Objekt hat die Argumente von '%1' nicht angenommen.").arg(method);
    if (isOneOf(failure, {SD_BUS_ERROR_ACCESS_DENIED}))
        return QStringLiteral("Der Sitzungsbus (D-Bus) verweigert den Aufruf von '%1'.").arg(method);
    return QStringLiteral("Der Sitzungsbus (D-Bus) konnte '%1' nicht ausführen.").arg(method);
}

// code: what sd-bus returned, 0 for an error reply.
[[noreturn]] void raiseCallError(const QString &method, const BusFailure &failure, int code, sd_bus *bus,
                                 const char *owner)
{
    if (isLostConnection(code) || isOneOf(failure, {SD_BUS_ERROR_DISCONNECTED}))
        raiseDisconnected(method);
    if (code == -ETIMEDOUT || isOneOf(failure, {SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT, "org.freedesktop.DBus.Error.TimedOut"}))
        raiseNoReply(method, bus, owner);
    if (isOneOf(failure, {SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER}))
        throw AutomationError(
            QStringLiteral("Das OLE-Objekt ist nicht mehr erreichbar (Aufruf von '%1').").arg(method));
    if (isBusError(failure)) {
        reportBusReason(QLatin1Char('\'') + method + QLatin1Char('\''), failure);
        throw AutomationError(busErrorText(method, failure));
    }
    // The server's own message, as sent: a multi-line text stays whole.
    throw AutomationError(reasonOf(failure));
}

QVariant singleResult(const QString &method, const AutomationReply &reply, const QString &signature)
{
    if (reply.signature != signature) {
        const QString received = reply.signature.isEmpty() ? QStringLiteral("kein Ergebnis") : reply.signature;
        throw AutomationError(QStringLiteral("Das OLE-Objekt hat auf '%1' ein Ergebnis vom "
                                             "falschen Typ geliefert (erwartet: %2, erhalten: %3).")
                                  .arg(method, signature, received));
    }
    return reply.values.constFirst();
}

// The one value of a reply that holds exactly one of type T (`signature`),
// read straight into T. Any other reply raises what reading it whole and
// checking its type would.
template<typename T>
T singleValue(QAnyStringView method, sd_bus_message *reply, const char *signature)
{
    T value{};
    if (readSingle(reply, value))
        return value;
    const AutomationReply whole = readReply(reply, method);
    singleResult(method.toString(), whole, QLatin1String(signature));
    // It reads whole, with the right type, where the straight read failed.
    throw unreadableReply(method);
}

QString fromBusText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An ASCII text reads the same in the locale's encoding: it needs no round
// trip through QString.
QByteArray text8FromBusText(const char *utf8)
{
    const QByteArrayView text(utf8);
    if (std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; }))
        return text.toByteArray();
    return fromBusText(utf8).toLocal8Bit();
}

AutomationError notRegistered(const QString &progId, const BusFailure &failure)
{
    reportBusReason(progId, failure);
    return AutomationError(withHint(QStringLiteral("Klasse nicht registriert: %1").arg(progId), notRegisteredHint(progId)));
}

[[noreturn]] void raiseNoBus(const QString &progId, const BusFailure &failure)
{
    reportBusReason(progId, failure);
    throw AutomationError(withHint(QStringLiteral("Keine Verbindung zum Sitzungsbus (D-Bus)."), noBusHint()));
}

// The unique name of the process that owns progId, started by the bus when
// nobody owns it yet. A look at the name alone never starts a server.
QByteArray ownerOf(sd_bus *bus, const QString &progId)
{
    const QByteArray name = progId.toUtf8();
    BusFailure failure;
    SdBusMessagePtr owner = callDaemon(bus, failure, "GetNameOwner", "s", name.constData());
    if (!owner && sd_bus_is_open(bus) <= 0)
        raiseNoBus(progId, failure);
    if (!owner) {
        BusFailure notStarted;
        if (!callDaemon(bus, notStarted, "StartServiceByName", "su", name.constData(), 0u))
            throw notRegistered(progId, notStarted);
        BusFailure stillNone;
        owner = callDaemon(bus, stillNone, "GetNameOwner", "s", name.constData());
        if (!owner)
            throw notRegistered(progId, stillNone);
    }
    const QString getOwner = QStringLiteral("GetNameOwner");
    return singleResult(getOwner, readReply(owner.get(), getOwner), QStringLiteral("s")).toString().toUtf8();
}

SdBusPtr sessionBus(const QString &progId)
{
    sd_bus *bus = nullptr;
    const int result = sd_bus_open_user(&bus);
    if (result < 0)
        raiseNoBus(progId, BusFailure(result));
    return SdBusPtr(bus);
}

SdBusPtr busAt(const QString &progId, const QString &address)
{
    sd_bus *opened = nullptr;
    int result = sd_bus_new(&opened);
    SdBusPtr bus(opened);
    if (result >= 0)
        result = sd_bus_set_address(opened, address.toUtf8().constData());
    if (result >= 0)
        result = sd_bus_set_bus_client(opened, 1);
    if (result >= 0)
        result = sd_bus_start(opened);
    if (result < 0)
        raiseNoBus(progId, BusFailure(result));
    return bus;
}
} // namespace

namespace {
// A call sent, until its reply (or sd-bus's own for a timeout or a lost
// connection) has come. sd-bus holds its address until then.
using Clock = std::chrono::steady_clock;

struct PendingCall
{
    SdBusSlotPtr slot;
    SdBusMessagePtr reply;
    Clock::time_point sent;
    Clock::time_point *lastReply = nullptr; // of the connection
};

int keepReply(sd_bus_message *reply, void *userdata, sd_bus_error *)
{
    auto *pending = static_cast<PendingCall *>(userdata);
    pending->reply.reset(sd_bus_message_ref(reply));
    *pending->lastReply = Clock::now();
    return 1;
}

// A call under way behind others waits for their answers first: its time
// counts from its sending or from the last answer the server gave, so that
// it fails only when the server has answered nothing for that long.
std::chrono::microseconds timeLeft(const PendingCall &pending)
{
    const Clock::time_point start = std::max(pending.sent, *pending.lastReply);
    return std::chrono::duration_cast<std::chrono::microseconds>(start + currentTimeout - Clock::now());
}

// Until a message can be read or the time left is up; with a wait hook, in
// slices with the hook run after each slice that brought nothing.
int waitForMessages(sd_bus *bus, std::chrono::microseconds left)
{
    const std::chrono::microseconds wait = waitHook ? std::min<std::chrono::microseconds>(left, AutomationWaitSlice) : left;
    const int result = sd_bus_wait(bus, uint64_t(std::max<qint64>(wait.count(), 0)));
    if (result == 0 && waitHook)
        waitHook();
    return result;
}
} // namespace

struct AutomationObject::Bus
{
    SdBusPtr connection;
    Clock::time_point lastReply; // when the last reply to a call of ours came
    QByteArray owner;
    QByteArray path;
    QByteArray interface;
    // Method names as the bus carries them (UTF-8), converted once each.
    QList<std::pair<QString, QByteArray>> memberNames;

    const char *memberName(QAnyStringView method)
    {
        for (const auto &[name, utf8] : memberNames)
            if (QAnyStringView::equal(name, method))
                return utf8.constData();
        // A caller that makes up names at will would only fill it.
        if (memberNames.size() >= 64)
            memberNames.clear();
        const QString name = method.toString();
        return memberNames.emplace_back(name, name.toUtf8()).second.constData();
    }

    // A method call of the object's own. Addressed to the owner's unique
    // name: a server that died is not replaced behind our back by a fresh
    // one that knows none of our handles.
    SdBusMessagePtr methodCall(QAnyStringView method, AutomationArguments arguments)
    {
        sd_bus_message *message = nullptr;
        int result = sd_bus_message_new_method_call(connection.get(), &message, owner.constData(),
                                                    path.constData(), interface.constData(), memberName(method));
        SdBusMessagePtr call(message);
        if (result >= 0)
            result = sd_bus_message_set_auto_start(message, 0);
        if (result < 0) {
            const BusFailure failure(result);
            const QString name = method.toString();
            reportBusReason(QLatin1Char('\'') + name + QLatin1Char('\''), failure);
            throw AutomationError(busErrorText(name, failure));
        }
        appendArguments(message, method, arguments);
        return call;
    }

    // Sends a call whose reply goes to pending. Its time is kept by await(),
    // not by the bus.
    void sendTo(PendingCall &pending, QAnyStringView method, AutomationArguments arguments)
    {
        const SdBusMessagePtr message = methodCall(method, arguments);
        pending.sent = Clock::now();
        pending.lastReply = &lastReply;
        sd_bus_slot *slot = nullptr;
        const int result =
            sd_bus_call_async(connection.get(), &slot, message.get(), keepReply, &pending, UINT64_MAX);
        pending.slot.reset(slot);
        if (result < 0)
            raise(method, BusFailure(result), result);
    }

    // Reads and dispatches what the bus holds, without waiting, until
    // pending's reply is there; false when the bus holds no more.
    bool takeIn(const PendingCall &pending)
    {
        int result = 1;
        while (!pending.reply && result > 0)
            result = sd_bus_process(connection.get(), nullptr);
        return pending.reply || result < 0;
    }

    // Until pending's reply has come; a bus that fails, or a server that
    // answers nothing for the call timeout, raises.
    void await(const PendingCall &pending, QAnyStringView method)
    {
        sd_bus *bus = connection.get();
        while (!pending.reply) {
            int result = sd_bus_process(bus, nullptr);
            if (result == 0) {
                const std::chrono::microseconds left = timeLeft(pending);
                if (left.count() <= 0)
                    raiseNoReply(method.toString(), bus, owner.constData());
                result = waitForMessages(bus, left);
            }
            if (result < 0)
                raise(method, BusFailure(result), result);
        }
    }

    // One call, waited for; its reply when it succeeded.
    SdBusMessagePtr call(QAnyStringView method, AutomationArguments arguments)
    {
        PendingCall pending;
        sendTo(pending, method, arguments);
        await(pending, method);
        raiseIfError(method, pending.reply.get());
        return std::move(pending.reply);
    }

    [[noreturn]] void raise(QAnyStringView method, const BusFailure &failure, int code) const
    {
        raiseCallError(method.toString(), failure, code, connection.get(), owner.constData());
    }

    void raiseIfError(QAnyStringView method, sd_bus_message *reply) const
    {
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            BusFailure failure;
            sd_bus_error_copy(failure.get(), sd_bus_message_get_error(reply));
            raise(method, failure, 0);
        }
    }
};

void setAutomationCallTimeout(std::chrono::milliseconds timeout)
{
    currentTimeout = timeout.count() > 0 ? timeout : DefaultAutomationCallTimeout;
}

void setAutomationWaitHook(std::function<void()> hook)
{
    waitHook = std::move(hook);
}

struct AutomationCall::Pending : PendingCall
{
};

AutomationCall::AutomationCall(AutomationObject &object, QAnyStringView method, std::unique_ptr<Pending> pending)
    : m_object(&object), m_method(method.toString()), m_pending(std::move(pending))
{
}

AutomationCall::AutomationCall(AutomationCall &&) noexcept = default;
AutomationCall &AutomationCall::operator=(AutomationCall &&) noexcept = default;
AutomationCall::~AutomationCall() = default;

bool AutomationCall::hasArrived()
{
    return m_object->m_bus->takeIn(*m_pending);
}

sd_bus_message *AutomationCall::awaitReply()
{
    AutomationObject::Bus &bus = *m_object->m_bus;
    bus.await(*m_pending, m_method);
    bus.raiseIfError(m_method, m_pending->reply.get());
    return m_pending->reply.get();
}

qint32 AutomationCall::takeInt()
{
    return singleValue<qint32>(m_method, awaitReply(), "i");
}

QByteArray AutomationCall::takeText8()
{
    return text8FromBusText(singleValue<const char *>(m_method, awaitReply(), "s"));
}

QByteArray AutomationCall::takeBytes()
{
    return singleValue<QByteArray>(m_method, awaitReply(), "ay");
}

void AutomationCall::takeVoid()
{
    awaitReply();
}

AutomationObject::AutomationObject(const QString &progId)
    : AutomationObject(progId, std::make_unique<Bus>(Bus{sessionBus(progId), {}, {}, {}, {}, {}}))
{
}

AutomationObject::AutomationObject(const QString &progId, const QString &busAddress)
    : AutomationObject(progId, std::make_unique<Bus>(Bus{busAt(progId, busAddress), {}, {}, {}, {}, {}}))
{
}

AutomationObject::AutomationObject(const QString &progId, std::unique_ptr<Bus> bus)
    : m_bus(std::move(bus)), m_progId(progId)
{
    m_bus->path = objectPathFor(progId);
    m_bus->interface = progId.toUtf8();
    m_bus->owner = ownerOf(m_bus->connection.get(), progId);
}

AutomationObject::~AutomationObject() = default;

AutomationReply AutomationObject::call(QAnyStringView method, AutomationArguments arguments)
{
    return readReply(m_bus->call(method, arguments).get(), method);
}

qint32 AutomationObject::callInt(QAnyStringView method, AutomationArguments arguments)
{
    return singleValue<qint32>(method, m_bus->call(method, arguments).get(), "i");
}

QString AutomationObject::callString(QAnyStringView method, AutomationArguments arguments)
{
    const SdBusMessagePtr reply = m_bus->call(method, arguments);
    return fromBusText(singleValue<const char *>(method, reply.get(), "s"));
}

QByteArray AutomationObject::callText8(QAnyStringView method, AutomationArguments arguments)
{
    const SdBusMessagePtr reply = m_bus->call(method, arguments);
    return text8FromBusText(singleValue<const char *>(method, reply.get(), "s"));
}

QByteArray AutomationObject::callBytes(QAnyStringView method, AutomationArguments arguments)
{
    return singleValue<QByteArray>(method, m_bus->call(method, arguments).get(), "ay");
}

void AutomationObject::callVoid(QAnyStringView method, AutomationArguments arguments)
{
    call(method, arguments);
}

AutomationCall AutomationObject::send(QAnyStringView method, AutomationArguments arguments)
{
    auto pending = std::make_unique<AutomationCall::Pending>();
    m_bus->sendTo(*pending, method, arguments);
    return AutomationCall(*this, method, std::move(pending));
}

void AutomationObject::callEachString(QAnyStringView method, const QList<QVariantList> &argumentLists,
                                      const std::function<void(const QString &)> &take, int window)
{
    sd_bus *bus = m_bus->connection.get();
    // Messages nobody waits for (signals, replies to calls of a window that
    // failed) go before the window starts.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    // Elements stay where they are while others come and go: sd-bus holds
    // their addresses until their replies come.
    std::deque<PendingCall> underWay;
    qsizetype sent = 0;
    for (qsizetype answered = 0; answered < argumentLists.size(); ++answered) {
        for (; sent < argumentLists.size() && qsizetype(underWay.size()) < qMax(window, 1); ++sent)
            m_bus->sendTo(underWay.emplace_back(), method, argumentLists[sent]);
        PendingCall &next = underWay.front();
        m_bus->await(next, method);
        const SdBusMessagePtr reply = std::move(next.reply);
        underWay.pop_front();
        m_bus->raiseIfError(method, reply.get());
        take(fromBusText(singleValue<const char *>(method, reply.get(), "s")));
    }
}
