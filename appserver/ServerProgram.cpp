/*
 * Takes a parsed command line to an exit code. runServerProgram() settles parse errors, version
 * and help first; runCommand() then picks a service command or the program's own otherCommand. An
 * AppError thrown below that point is caught in runServerProgram(), whereas wrong usage does not
 * throw but returns its code through usageError().
 */
#include "ServerProgram.h"

#include "AppError.h"
#include "BusServe.h"
#include "ServiceFile.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
void printLine(const QString &text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
}

int serve(const ServerProgram &program, const CommandLine &line)
{
    // The descriptor is checked before the server runs, so a value that is no number or is refused
    // ends with code 2 and program.serve is not called.
    const QString readyFd = line.option(ReadyFdOption.name);
    if (!readyFd.isEmpty()) {
        bool isNumber = false;
        const int fd = readyFd.toInt(&isNumber);
        if (!isNumber || !announceReadinessOn(fd))
            return usageError(program.name, QStringLiteral("Keine offene Dateinummer nach %1: %2")
                                                .arg(ReadyFdOption.name, readyFd));
    }
    return program.serve(line);
}

int runServiceCommand(const ServerProgram &program, const CommandLine &line)
{
    if (line.command == QLatin1String("serve"))
        return serve(program, line);
    // Installing writes this path into the service file; uninstalling compares its file name with
    // the one the file starts, and raises AppError when they differ.
    const QString executable = QCoreApplication::applicationFilePath();
    if (line.command == QLatin1String("install-service")) {
        installServiceFile(executable, program.serviceArguments(line));
        printLine(QStringLiteral("Dienstdatei geschrieben: %1").arg(serviceFilePath()));
    } else if (uninstallServiceFile(executable)) {
        printLine(QStringLiteral("Dienstdatei entfernt: %1").arg(serviceFilePath()));
    } else {
        printLine(QStringLiteral("Keine Dienstdatei vorhanden: %1").arg(serviceFilePath()));
    }
    return 0;
}

int runCommand(const ServerProgram &program, const CommandLine &line)
{
    const QStringList serviceCommands = {QStringLiteral("serve"), QStringLiteral("install-service"),
                                         QStringLiteral("uninstall-service")};
    if (serviceCommands.contains(line.command)) {
        // This check covers the service commands alone; otherCommand receives its line with the
        // arguments unchecked.
        if (!line.arguments.isEmpty())
            return usageError(program.name, QStringLiteral("%1 erwartet keine Argumente").arg(line.command));
        return runServiceCommand(program, line);
    }
    // Calling an empty std::function would throw std::bad_function_call, which the AppError
    // handler does not catch.
    if (!program.otherCommand)
        return usageError(program.name, QStringLiteral("Unbekannter Befehl: %1").arg(line.command));
    return program.otherCommand(line);
}
} // namespace

void printError(const QString &program, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

int usageError(const QString &program, const QString &text)
{
    printError(program, text);
    std::fprintf(stderr, "Hilfe: %s --help\n", program.toLocal8Bit().constData());
    return 2;
}

int runServerProgram(const ServerProgram &program, const CommandLine &line)
{
    if (!line.error.isEmpty())
        return usageError(program.name, line.error);
    // When both are asked for, help wins.
    if (line.version && !line.help) {
        std::printf("%s %s\n", program.name.toLocal8Bit().constData(), TROVALE_VERSION);
        return 0;
    }
    // Help that was asked for goes to standard output with code 0; a missing command prints the
    // same text to standard error and counts as a wrong call.
    if (line.help || line.command.isEmpty()) {
        std::fwrite(program.help.constData(), 1, size_t(program.help.size()), line.help ? stdout : stderr);
        return line.help ? 0 : 2;
    }
    try {
        return runCommand(program, line);
    } catch (const AppError &error) {
        printError(program.name, error.text());
        return 1;
    }
}
