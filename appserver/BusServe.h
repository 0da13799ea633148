#pragma once

#include <QString>

class QDBusVirtualObject;

// Serves the object as Tessaro.App on the session bus until the bus goes
// away. Answers the exit code: 1 when the bus cannot be reached or the
// name has another owner (the German reason on standard error, after
// "<program>: ").
int serveOnBus(QDBusVirtualObject &object, const QString &program);

// Once serveOnBus() owns the name, it writes "ready" and a line break to
// this file descriptor and closes it; whoever started the server reads
// that line in place of asking the bus again and again, and reads the end
// of the file when the server ends first. False when fd is not open.
bool announceReadinessOn(int fd);
