#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Reads a Desktop Entry file back the way a launcher does, independent of
// the writer: the key-file string escapes are undone first, then Exec is
// split by its quoting rules. Anything a launcher would read differently
// from what was meant is reported as a problem instead of guessed at.

struct DesktopEntry
{
    QStringList groups;                           // group headers, in file order
    QList<std::pair<QString, QString>> entries;   // of [Desktop Entry], unescaped
    QString problem;                              // empty when the file read cleanly

    // The first value of key, or a null string.
    QString value(const QString &key) const;
    int count(const QString &key) const;
};

DesktopEntry readDesktopEntry(const QByteArray &utf8);
DesktopEntry readDesktopEntryFile(const QString &path);

struct ExecLine
{
    QStringList argv;   // the program, then its arguments
    QString problem;
};

// Splits an unescaped Exec value into arguments: blanks separate, double
// quotes group, and inside them a backslash escapes '"', '`', '$' and '\'.
// A reserved character outside quotes, a field code ("%" other than "%%")
// or an open quote is a problem.
ExecLine splitExec(const QString &exec);

// What argv starts: a start through sh -c 'exec "$0" "$@"' (the writer's
// way for a program whose path holds "%") is seen through.
QStringList startedArgv(const QStringList &argv);

// The output of desktop-file-validate on path, with its exit code;
// nullopt when the tool is not installed.
struct ValidatorResult
{
    int exitCode = -1;
    QString output;
};
std::optional<ValidatorResult> runDesktopFileValidate(const QString &path);
