#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

// How long one call into an automation object may take before it fails.
inline constexpr std::chrono::milliseconds DefaultAutomationCallTimeout{30000};

// Tests shorten it; a zero or negative value goes back to the default.
void setAutomationCallTimeout(std::chrono::milliseconds timeout);

// Runs while a reply is awaited, first after AutomationWaitSlice and then
// after each further slice, so that a program keeps its windows painted
// while a server is slow. Empty (the default): waiting runs nothing.
inline constexpr std::chrono::milliseconds AutomationWaitSlice{40};
void setAutomationWaitHook(std::function<void()> hook);

// The values of a reply and their bus signature ("" for none).
struct AutomationReply
{
    QString signature;
    QVariantList values;
};

// The arguments of one call: a QVariantList, or values in braces
// ({handle, number}) that need no list of their own. It only views them,
// so it serves as a parameter and nothing else.
class AutomationArguments
{
public:
    AutomationArguments() = default;
    AutomationArguments(const QVariantList &values) : m_values(values.constData(), size_t(values.size())) {}
    AutomationArguments(std::initializer_list<QVariant> values) : m_values(values.begin(), values.size()) {}

    std::span<const QVariant> values() const { return m_values; }

private:
    std::span<const QVariant> m_values;
};

class AutomationObject;
struct sd_bus_message;

// A call sent without waiting for its reply (AutomationObject::send). Its
// reply is taken once, by the typed take that fits the method; taking waits
// for it and raises what the same call made by AutomationObject would have
// raised. A call dropped untaken is cancelled: its reply is ignored. It
// must not outlive its object.
class AutomationCall
{
public:
    AutomationCall(AutomationCall &&) noexcept;
    AutomationCall &operator=(AutomationCall &&) noexcept;
    ~AutomationCall();

    // Whether the reply has come; reads what the bus holds, never waits.
    bool hasArrived();

    qint32 takeInt();
    QByteArray takeText8();
    QByteArray takeBytes();
    void takeVoid();

private:
    friend class AutomationObject;
    struct Pending;

    AutomationCall(AutomationObject &object, QAnyStringView method, std::unique_ptr<Pending> pending);
    // The reply, waited for and owned by the call; raises an error reply.
    sd_bus_message *awaitReply();

    AutomationObject *m_object;
    QString m_method;
    std::unique_ptr<Pending> m_pending;
};

// An automation object on the session bus, called late-bound: the method is
// named at run time and its arguments travel as variants (QByteArray as
// `ay`, QString as `s`, qint32 as `i`, bool as `b`; a call with any other
// type, or with a text that holds a null character, is not sent).
//
// The ProgID is the bus name and the interface; the object path is "/" and
// the ProgID with "." replaced by "/". The object is bound to the server
// process that owns the name when it is created: once that process is gone,
// every call fails, even if the bus would start a new one.
//
// Every failure raises AutomationError with a German text, or the server's
// own message for an error it sent. An error that D-Bus itself names (a
// missing object or interface reads like a missing method) gets a German
// sentence; the bus's English reason goes to standard error (qWarning).
//
// Each object has a bus connection of its own: use it on one thread only.
class AutomationObject
{
public:
    // On the session bus. Fails when there is no session bus, or when the
    // name has no owner and the bus cannot start one ("Klasse nicht
    // registriert: <ProgID>").
    explicit AutomationObject(const QString &progId);
    // On the bus at a D-Bus address ("unix:path=...") instead.
    AutomationObject(const QString &progId, const QString &busAddress);
    ~AutomationObject();

    AutomationObject(const AutomationObject &) = delete;
    AutomationObject &operator=(const AutomationObject &) = delete;

    const QString &progId() const { return m_progId; }

    // The reply of a successful call, whatever it holds.
    AutomationReply call(QAnyStringView method, AutomationArguments arguments = {});

    // Typed calls: the reply must hold exactly one value of that type.
    qint32 callInt(QAnyStringView method, AutomationArguments arguments = {});
    QString callString(QAnyStringView method, AutomationArguments arguments = {});
    // A string result as the program's 8-bit text (QString::toLocal8Bit).
    QByteArray callText8(QAnyStringView method, AutomationArguments arguments = {});
    QByteArray callBytes(QAnyStringView method, AutomationArguments arguments = {});
    // For methods whose result is not asked for; any reply counts.
    void callVoid(QAnyStringView method, AutomationArguments arguments = {});

    // Sends a call and returns at once; its reply is taken from the result.
    // Calls reach the server in the order they are sent.
    AutomationCall send(QAnyStringView method, AutomationArguments arguments = {});

    // One call of the method per argument list; each string result goes
    // to `take` in that order, and those before a failing call have gone
    // there when it raises. Up to `window` calls are under way at a time,
    // so that their round trips overlap. Only for methods that change
    // nothing: calls after a failing one may have been made before its
    // error is seen.
    void callEachString(QAnyStringView method, const QList<QVariantList> &argumentLists,
                        const std::function<void(const QString &)> &take, int window = 256);

private:
    friend class AutomationCall;
    // The connection and what sd-bus needs of the object; calls go over a
    // connection of the object's own, on the thread that uses it.
    struct Bus;

    AutomationObject(const QString &progId, std::unique_ptr<Bus> bus);

    std::unique_ptr<Bus> m_bus;
    QString m_progId;
};
