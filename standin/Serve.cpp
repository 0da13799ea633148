#include "Serve.h"

#include "AppObject.h"
#include "AtomicFile.h"
#include "CallRecorder.h"
#include "Store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {
// Qt reports no signal when the bus daemon ends; the connection only
// turns disconnected. A bus that is gone leaves nobody to serve.
constexpr int BusCheckMs = 500;

// Two switches for benchmarks, taken from the environment so that the
// command line stays as it is: one turns syncing to disk off and keeps the
// store locked for the whole session, the other names a file that gets
// every call (see CallRecorder).
const char NoSyncVariable[] = "TESSARO_STANDIN_NO_SYNC";
const char RecordVariable[] = "TESSARO_STANDIN_RECORD";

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

    if (qEnvironmentVariableIsSet(NoSyncVariable)) {
        setSyncToDisk(false);
        store.keepLocked();
    }
    AppObject object(store, faults);
    std::unique_ptr<CallRecorder> recorder;
    if (qEnvironmentVariableIsSet(RecordVariable))
        recorder = std::make_unique<CallRecorder>(object, qEnvironmentVariable(RecordVariable));
    QDBusVirtualObject *served = recorder ? static_cast<QDBusVirtualObject *>(recorder.get()) : &object;
    if (!bus.registerVirtualObject(AppPath, served))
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
