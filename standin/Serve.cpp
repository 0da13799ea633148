#include "Serve.h"

#include "AppObject.h"
#include "Store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QTimer>

#include <cstdio>

namespace {
// Qt reports no signal when the bus daemon ends; the connection only
// turns disconnected. A bus that is gone leaves nobody to serve.
constexpr int BusCheckMs = 500;

int failWith(const QString &text)
{
    std::fprintf(stderr, "tessaro-standin: %s\n", text.toLocal8Bit().constData());
    return 1;
}
} // namespace

int serve(Store &store, const FaultPlan &faults)
{
    store.ensureExists();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return failWith(QStringLiteral("Keine Verbindung zum Sitzungsbus: %1").arg(bus.lastError().message()));

    AppObject object(store, faults);
    if (!bus.registerVirtualObject(AppPath, &object))
        return failWith(QStringLiteral("Kann das Objekt %1 nicht anmelden").arg(AppPath));
    if (!bus.registerService(AppService))
        return failWith(QStringLiteral("Der Name %1 gehört schon einem anderen Programm").arg(AppService));

    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    busCheck.start(BusCheckMs);
    return QCoreApplication::exec();
}
