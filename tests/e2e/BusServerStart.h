#pragma once

#include <QString>

class QProcess;

// Starts a Tessaro.App server (program and arguments set in server) with
// "--ready-fd" and waits for the line it writes there once it owns its bus
// name: no asking the bus again and again, and a server that ends first is
// seen at once. The child joins processGroup as joinProcessGroup() has it.
// Answers an empty text when the server is ready, else why it is not.
QString startBusServer(QProcess &server, qint64 processGroup, int timeoutMs);
