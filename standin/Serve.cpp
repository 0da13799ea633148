#include "Serve.h"

#include "AppObject.h"
#include "AtomicFile.h"
#include "BusServe.h"
#include "CallRecorder.h"
#include "FaultingObject.h"
#include "Store.h"
#include "StoreBackend.h"

#include <memory>

namespace {
// Two switches for benchmarks, taken from the environment so that the
// command line stays as it is: one turns syncing to disk off and keeps the
// store locked for the whole session, the other names a file that gets
// every call (see CallRecorder).
const char NoSyncVariable[] = "TESSARO_STANDIN_NO_SYNC";
const char RecordVariable[] = "TESSARO_STANDIN_RECORD";
} // namespace

int serve(Store &store, const FaultPlan &faults)
{
    store.ensureExists();
    if (qEnvironmentVariableIsSet(NoSyncVariable)) {
        setSyncToDisk(false);
        store.keepLocked();
    }
    StoreBackend backend(store);
    AppObject object(backend);
    FaultingObject faulting(object, faults);
    std::unique_ptr<CallRecorder> recorder;
    if (qEnvironmentVariableIsSet(RecordVariable))
        recorder = std::make_unique<CallRecorder>(faulting, qEnvironmentVariable(RecordVariable));
    QDBusVirtualObject *served = recorder ? static_cast<QDBusVirtualObject *>(recorder.get()) : &faulting;
    return serveOnBus(*served, QStringLiteral("tessaro-standin"));
}
