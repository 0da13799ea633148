#pragma once

#include "CallerKill.h"
#include "FaultPlan.h"

#include <QDBusVirtualObject>

class AppObject;

// Stands in front of the bus object and stages the faults of a plan (see
// FaultPlan): an error in place of the answer, an abrupt end before or
// after the call's work, or the caller killed after the reply.
class FaultingObject : public QDBusVirtualObject
{
    Q_OBJECT

public:
    FaultingObject(AppObject &target, const FaultPlan &faults);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusMessage answer(const QDBusMessage &call, FaultPlan::Kind fault);

    AppObject &m_target;
    FaultCounter m_faults;
    CallerKill m_kill;
};
