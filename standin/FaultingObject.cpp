#include "FaultingObject.h"

#include "AppObject.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>
#include <thread>

FaultingObject::FaultingObject(AppObject &target, const FaultPlan &faults) : m_target(target), m_faults(faults) {}

QString FaultingObject::introspect(const QString &path) const
{
    return m_target.introspect(path);
}

bool FaultingObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (!AppObject::isAppCall(message))
        return false;
    // A client to be killed gets no answer after the one that set the kill off.
    m_kill.holdUp(message.service());
    const FaultPlan::Kind fault = m_faults.onCall(message.member());
    const QDBusMessage reply = answer(message, fault);
    if (fault == FaultPlan::Kind::KillCaller)
        m_kill.start(connection, message.service(), m_faults.plan().delayMicros);
    if (message.isReplyRequired())
        connection.send(reply);
    return true;
}

QDBusMessage FaultingObject::answer(const QDBusMessage &call, FaultPlan::Kind fault)
{
    if (fault == FaultPlan::Kind::ExitBefore)
        endAbruptly();
    // Every caller waits meanwhile: the stand-in answers one call at a
    // time, on the thread that reads the bus.
    if (fault == FaultPlan::Kind::Delay)
        std::this_thread::sleep_for(std::chrono::microseconds(m_faults.plan().delayMicros));
    if (fault == FaultPlan::Kind::Error)
        return call.createErrorReply(QString(TessaroContract::Errors::Failed),
                                     QStringLiteral("Absichtlicher Fehler bei %1 nach Fehlerplan").arg(call.member()));
    QDBusMessage reply = m_target.reply(call);
    if (fault == FaultPlan::Kind::ExitAfter)
        endAbruptly();
    return reply;
}
