#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The frame of a Tessaro.App server's command line: help, the three
// service commands (serve, install-service, uninstall-service), errors on
// standard error as "<name>: <text>", exit code 0 on success, 1 on an
// error, 2 on a wrong call.
struct ServerProgram
{
    QString name; // the program's name in its messages
    QByteArray help;
    // Serves Tessaro.App on the session bus; answers the exit code.
    std::function<int(const CommandLine &)> serve;
    // What the service file's Exec= line passes after the executable.
    std::function<QStringList(const CommandLine &)> serviceArguments;
    // Any other command; answers the exit code. Empty: there is none.
    std::function<int(const CommandLine &)> otherCommand;
};

// Runs the command of a parsed line; AppError becomes exit code 1.
int runServerProgram(const ServerProgram &program, const CommandLine &line);

void printError(const QString &program, const QString &text);
// Prints the text and where help is found; answers 2.
int usageError(const QString &program, const QString &text);
