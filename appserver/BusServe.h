#pragma once

#include <QString>

#include <functional>

class QDBusConnection;
class QDBusVirtualObject;

// What a server sets up on its bus connection before its object is served:
// answers a German reason when that fails, otherwise an empty text. It runs
// on the calling thread, not on the thread that reads the bus.
using BusPreparation = std::function<QString(const QDBusConnection &bus)>;

// Serves the object as Tessaro.App on the session bus until the bus goes
// away, answering each call on the thread that reads the bus (see
// BusThreadRegistration). Answers the exit code: 1 when the bus cannot be
// reached, the preparation fails or the name has another owner (the German
// reason on standard error, after "<program>: ").
int serveOnBus(QDBusVirtualObject &object, const QString &program, const BusPreparation &prepare = {});

// Once serveOnBus() owns the name, it writes "ready" and a line break to
// this file descriptor and closes it; whoever started the server reads
// that line in place of asking the bus again and again, and reads the end
// of the file when the server ends first. False when fd is not open.
bool announceReadinessOn(int fd);
