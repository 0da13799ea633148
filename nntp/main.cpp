#include "AppError.h"
#include "BusServe.h"
#include "CallerSessions.h"
#include "FailingBackend.h"
#include "NntpBackend.h"
#include "NntpProgram.h"
#include "NntpSettings.h"
#include "ServerProgram.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
const QString Name = QStringLiteral("tessaro-nntp");

// Each caller's backend reads the configuration anew. One that cannot be
// used gives a backend that answers every call with the reason: the bus
// may have started the bridge for a caller who can see only what the
// bridge answers.
std::unique_ptr<NewsBackend> backendFor(const QString &config)
{
    try {
        return std::make_unique<NntpBackend>(readSettings(config));
    } catch (const AppError &error) {
        return std::make_unique<FailingBackend>(error);
    }
}

int runServe(const CommandLine &line)
{
    const QString config = configPath(line);
    try {
        readSettings(config);
    } catch (const AppError &error) {
        printError(Name, error.text());
    }
    CallerSessions sessions([config] { return backendFor(config); });
    return serveOnBus(sessions, Name, [&sessions](const QDBusConnection &bus) { return sessions.watchCallersOn(bus); });
}

int runList(const CommandLine &line)
{
    if (line.command != QLatin1String("list"))
        return usageError(Name, QStringLiteral("Unbekannter Befehl: %1").arg(line.command));
    if (!line.arguments.isEmpty())
        return usageError(Name, QStringLiteral("list erwartet keine Argumente"));
    NntpBackend backend(readSettings(configPath(line)));
    const qint32 count = backend.groupCount();
    for (qint32 i = 0; i < count; ++i) {
        const QString group = backend.groupName(i);
        const qint32 handle = backend.openGroup(group);
        std::printf("%s %d %d\n", group.toLocal8Bit().constData(), backend.lowestNumber(handle),
                    backend.highestNumber(handle));
        backend.closeGroup(handle);
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const ServerProgram program{
        Name,
        nntpHelpText(),
        runServe,
        [](const CommandLine &line) {
            const QString path = configPath(line);
            // A configuration that cannot be read would only fail later, at the bus's first call.
            readSettings(path);
            return QStringList{QStringLiteral("--config"), path, QStringLiteral("serve")};
        },
        runList,
    };
    return runServerProgram(program, parseCommandLine(QCoreApplication::arguments(), nntpOptions()));
}
