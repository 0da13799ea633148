#pragma once

#include <QString>
#include <QStringList>

// The stand-in's command line: "--store DIR" and "--fault PLAN" (or
// "--store=DIR", "--fault=PLAN") may stand anywhere; the first other
// argument names the command, the rest are its arguments.
struct CommandLine
{
    QString storeDir; // empty: the default store
    QString fault;    // a fault plan for serve; empty: none
    QString command;
    QStringList arguments;
    bool help = false;
    QString error; // a German message when the line cannot be used
};

CommandLine parseCommandLine(const QStringList &arguments);

// The German help text that --help prints.
QByteArray helpText();
