#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An option that takes a value: "--name VALUE" or "--name=VALUE".
struct OptionSpec
{
    QString name; // with its dashes, e.g. "--store"
    QString what; // the value in German, for the message when it is missing
};

// An option of serve in every server: the file descriptor on which serve
// says that it owns its bus name.
inline const OptionSpec ReadyFdOption{QStringLiteral("--ready-fd"), QStringLiteral("die Dateinummer")};

// A server program's command line: its options may stand anywhere; the
// first other argument names the command, the rest are its arguments.
struct CommandLine
{
    QHash<QString, QString> options; // by name, e.g. "--store"
    QString command;
    QStringList arguments;
    bool help = false;
    bool version = false; // --version: the program's name and version
    QString error; // a German message when the line cannot be used

    QString option(const QString &name) const { return options.value(name); }
};

// arguments[0] is the program.
CommandLine parseCommandLine(const QStringList &arguments, const QList<OptionSpec> &options);
