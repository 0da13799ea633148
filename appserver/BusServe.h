#pragma once

#include <QString>

class QDBusVirtualObject;

// Serves the object as Tessaro.App on the session bus until the bus goes
// away. Answers the exit code: 1 when the bus cannot be reached or the
// name has another owner (the German reason on standard error, after
// "<program>: ").
int serveOnBus(QDBusVirtualObject &object, const QString &program);
