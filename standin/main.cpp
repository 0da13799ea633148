#include "AdminCommands.h"
#include "Serve.h"
#include "ServerProgram.h"
#include "StandinProgram.h"
#include "Store.h"

#include <QCoreApplication>
#include <QDir>

namespace {
const QString Name = QStringLiteral("tessaro-standin");

QString storeDir(const CommandLine &line)
{
    const QString dir = line.option(QStringLiteral("--store"));
    return dir.isEmpty() ? defaultStoreDir() : dir;
}

int runServe(const CommandLine &line)
{
    Store store(storeDir(line));
    const QString plan = line.option(QStringLiteral("--fault"));
    if (plan.isEmpty())
        return serve(store);
    QString error;
    // A plan that does not parse gives no value and a text in error; the program then ends with a
    // usage error and never serves.
    const std::optional<FaultPlan> faults = parseFaultPlan(plan, &error);
    return faults ? serve(store, *faults) : usageError(Name, error);
}

int runAdminCommand(const CommandLine &line)
{
    const AdminCommand *command = findAdminCommand(line.command);
    if (!command)
        return usageError(Name, QStringLiteral("Unbekannter Befehl: %1").arg(line.command));
    if (line.arguments.size() != command->argumentCount)
        return usageError(Name, QStringLiteral("%1 erwartet %2 Argumente, erhalten: %3")
                                    .arg(line.command)
                                    .arg(command->argumentCount)
                                    .arg(line.arguments.size()));
    Store store(storeDir(line));
    return command->run(store, line.arguments);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const CommandLine line = parseCommandLine(QCoreApplication::arguments(), standinOptions());
    // A parse error is not reported here but travels on in line, so this check cannot hide it.
    if (line.error.isEmpty() && !line.option(QStringLiteral("--fault")).isEmpty()
        && line.command != QLatin1String("serve"))
        return usageError(Name, QStringLiteral("--fault gilt nur für serve"));
    const ServerProgram program{
        Name,
        helpText(),
        runServe,
        [](const CommandLine &line) {
            // The folder is made absolute, so the arguments hold in any working directory: --store
            // data given in /srv becomes /srv/data.
            return QStringList{QStringLiteral("serve"), QStringLiteral("--store"),
                               QDir(storeDir(line)).absolutePath()};
        },
        runAdminCommand,
    };
    return runServerProgram(program, line);
}
