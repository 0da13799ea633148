#pragma once

#include "FaultPlan.h"
#include "HandleTable.h"

#include <QDBusVirtualObject>

class QDBusMessage;
class Store;

inline const QString AppService = QStringLiteral("Tessaro.App");
inline const QString AppPath = QStringLiteral("/Tessaro/App");
inline const QString AppInterface = QStringLiteral("Tessaro.App");

// The object /Tessaro/App with the eight methods of interface Tessaro.App.
// Arguments are taken from the message as they came, so that article
// texts ("ay") stay byte for byte; a call with other argument types gets
// an InvalidArgs error, a failed one an error named Tessaro.App.Error.*
// with a German message.
class AppObject : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit AppObject(Store &store, const FaultPlan &faults = {});

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusMessage dispatch(const QDBusMessage &call);
    QDBusMessage answer(const QDBusMessage &call, FaultPlan::Kind fault);
    QDBusMessage NewsGrpCount(const QDBusMessage &call);
    QDBusMessage NewsGrpName(const QDBusMessage &call);
    QDBusMessage NewsGrpOpen(const QDBusMessage &call);
    QDBusMessage NewsArtNoMin(const QDBusMessage &call);
    QDBusMessage NewsArtNoMax(const QDBusMessage &call);
    QDBusMessage NewsArtText(const QDBusMessage &call);
    QDBusMessage NewsImport(const QDBusMessage &call);
    QDBusMessage NewsGrpClose(const QDBusMessage &call);

    Store &m_store;
    HandleTable m_handles;
    FaultCounter m_faults;
    DelayedKill m_kill;
};
