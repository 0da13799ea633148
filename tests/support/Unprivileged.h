#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Permission cases must bind the code under test even where the tests run
// as root, who may write any file. These helpers run a piece of a test as
// an ordinary user: as root, the user nobody (65534, no further groups);
// otherwise the test's own user, who is bound already.

constexpr unsigned int UnprivilegedUser = 65534;

// Runs work in a child process that first drops root's rights, and answers
// what work answered. Raises std::runtime_error when the child could not
// drop them, raised an exception or died; the message says which.
QByteArray runUnprivileged(const std::function<QByteArray()> &work);

// Gives path and everything below it to the unprivileged user (as root;
// otherwise they are the test's already), so that a child of
// runUnprivileged() owns them.
void handToUnprivileged(const QString &path);

// The command line that runs program as that user: setpriv in front when
// root, the program alone otherwise.
QStringList unprivilegedCommand(const QString &program);

bool runsAsRoot();

// unprivilegedCommand() split into the program to start and its
// arguments. The program must lie in a folder that user can reach;
// copyForUnprivileged() puts it there.
QPair<QString, QStringList> unprivilegedRun(const QString &program, const QStringList &arguments);

// Copies an executable into folder (made reachable for every user, as the
// copy is) and answers the copy's path; empty on failure.
QString copyForUnprivileged(const QString &program, const QString &folder);
