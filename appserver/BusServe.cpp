#include "BusServe.h"

#include "AppObject.h"
#include "BusThreadRegistration.h"
#include "ServerProgram.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Qt reports no signal when the bus daemon ends; the connection only
// turns disconnected. A bus that is gone leaves nobody to serve.
constexpr int BusCheckMs = 500;

int readyFd = -1;

void announceReadiness()
{
    if (readyFd < 0)
        return;
    static const char line[] = "ready\n";
    [[maybe_unused]] const ssize_t written = ::write(readyFd, line, sizeof line - 1);
    ::close(readyFd);
    readyFd = -1;
}
} // namespace

bool announceReadinessOn(int fd)
{
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        return false;
    // The programs the server starts must not hold it open.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    readyFd = fd;
    return true;
}

int serveOnBus(QDBusVirtualObject &object, const QString &program, const BusPreparation &prepare)
{
    // A connection of its own, not the shared session connection: Qt holds
    // the calls that reach the shared one before the event loop runs and
    // may hand them over after later ones, and one caller's calls must be
    // answered in the order it sent them.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, program);
    if (!bus.isConnected()) {
        printError(program, QStringLiteral("Keine Verbindung zum Sitzungsbus: %1").arg(bus.lastError().message()));
        return 1;
    }
    if (prepare) {
        const QString failure = prepare(bus);
        if (!failure.isEmpty()) {
            printError(program, failure);
            return 1;
        }
    }
    const BusThreadRegistration served(bus, AppPath, object);
    if (!served.isRegistered()) {
        printError(program, QStringLiteral("Kann das Objekt %1 nicht anmelden").arg(AppPath));
        return 1;
    }
    if (!bus.registerService(AppService)) {
        printError(program, QStringLiteral("Der Name %1 gehört schon einem anderen Programm").arg(AppService));
        return 1;
    }
    announceReadiness();
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    busCheck.start(BusCheckMs);
    return QCoreApplication::exec();
}
