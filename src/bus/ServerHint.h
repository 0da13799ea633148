#pragma once

#include <QString>
#include <QStringList>

// What a user does when the program cannot reach its news server: the
// second half of the messages for a name nobody serves and for a missing
// session bus.

// For the news server's name: the commands that install a server as the
// bus's service, and, where a service file names a program that is gone
// (a removed package), that file and program. Empty for any other name.
// searchFolders: where the bus looks for service files, first wins.
QString notRegisteredHint(const QString &progId, const QStringList &searchFolders);
QString notRegisteredHint(const QString &progId);

// How to get a session bus: dbus-run-session, a login session, or
// lingering for timers.
QString noBusHint();

// The session bus's service folders as it searches them: the user's data
// folder, the runtime folder, then the system's data folders.
QStringList serviceFileFolders();

// The message, then a blank line and the hint where there is one.
QString withHint(const QString &message, const QString &hint);
