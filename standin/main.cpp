#include "AdminCommands.h"
#include "CommandLine.h"
#include "Serve.h"
#include "ServiceFile.h"
#include "StandinError.h"
#include "Store.h"
#include "XdgPaths.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {
void printError(const QString &text)
{
    std::fprintf(stderr, "tessaro-standin: %s\n", text.toLocal8Bit().constData());
}

int usageError(const QString &text)
{
    printError(text);
    std::fprintf(stderr, "Hilfe: tessaro-standin --help\n");
    return 2;
}

int runServe(const CommandLine &line, Store &store)
{
    if (line.fault.isEmpty())
        return serve(store);
    QString error;
    const std::optional<FaultPlan> faults = parseFaultPlan(line.fault, &error);
    return faults ? serve(store, *faults) : usageError(error);
}

int runService(const CommandLine &line, Store &store)
{
    if (line.command == QLatin1String("serve"))
        return runServe(line, store);
    if (line.command == QLatin1String("install-service")) {
        installServiceFile(QCoreApplication::applicationFilePath(), store.root());
        std::printf("Dienstdatei geschrieben: %s\n", serviceFilePath().toLocal8Bit().constData());
        return 0;
    }
    if (uninstallServiceFile())
        std::printf("Dienstdatei entfernt: %s\n", serviceFilePath().toLocal8Bit().constData());
    else
        std::printf("Keine Dienstdatei vorhanden: %s\n", serviceFilePath().toLocal8Bit().constData());
    return 0;
}

int run(const CommandLine &line)
{
    if (!line.error.isEmpty())
        return usageError(line.error);
    if (line.help || line.command.isEmpty()) {
        const QByteArray text = helpText();
        std::fwrite(text.constData(), 1, size_t(text.size()), line.help ? stdout : stderr);
        return line.help ? 0 : 2;
    }
    if (!line.fault.isEmpty() && line.command != QLatin1String("serve"))
        return usageError(QStringLiteral("--fault gilt nur für serve"));
    Store store(line.storeDir.isEmpty() ? defaultStoreDir() : line.storeDir);
    const QStringList serviceCommands = {QStringLiteral("serve"), QStringLiteral("install-service"),
                                         QStringLiteral("uninstall-service")};
    if (serviceCommands.contains(line.command)) {
        if (!line.arguments.isEmpty())
            return usageError(QStringLiteral("%1 erwartet keine Argumente").arg(line.command));
        return runService(line, store);
    }
    const AdminCommand *command = findAdminCommand(line.command);
    if (!command)
        return usageError(QStringLiteral("Unbekannter Befehl: %1").arg(line.command));
    if (line.arguments.size() != command->argumentCount)
        return usageError(QStringLiteral("%1 erwartet %2 Argumente, erhalten: %3")
                              .arg(line.command)
                              .arg(command->argumentCount)
                              .arg(line.arguments.size()));
    return command->run(store, line.arguments);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(parseCommandLine(QCoreApplication::arguments()));
    } catch (const StandinError &error) {
        printError(error.text());
        return 1;
    }
}
