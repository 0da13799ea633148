#pragma once

#include <QPair>
#include <QString>
#include <QStringList>

// Permission cases must not be decided by root's right to read and write
// everything: as root, such a case runs its program as the user nobody.

bool runsAsRoot();

// The program and arguments to start so that the given program runs
// unprivileged: through setpriv as uid/gid 65534 with no extra groups when
// the test runs as root, else unchanged. The program must lie in a folder
// that user can reach; copyForUnprivileged() puts it there.
QPair<QString, QStringList> unprivilegedRun(const QString &program, const QStringList &arguments);

// Copies an executable into folder (made reachable for every user, as the
// copy is) and answers the copy's path; empty on failure.
QString copyForUnprivileged(const QString &program, const QString &folder);
