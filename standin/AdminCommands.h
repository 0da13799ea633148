#pragma once

#include <QString>
#include <QStringList>

class Store;

// The administration commands of the command line, run on a store. Each
// writes its German report to standard output and answers the exit code;
// bad input (an unknown group, an unreadable file, a malformed mbox, a
// bad number) raises StandinError.
struct AdminCommand
{
    const char *name;
    qsizetype argumentCount;
    int (*run)(Store &store, const QStringList &arguments);
};

// The command of that name, or nullptr.
const AdminCommand *findAdminCommand(const QString &name);
