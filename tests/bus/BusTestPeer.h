#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs bus_test_peer as a child process that owns busName on the session
// bus; the process is ended when the object goes. Its object answers at
// the path and interface that busName gives, unless others are named.
class BusTestPeer
{
public:
    explicit BusTestPeer(const QString &busName, const QStringList &pathAndInterface = {});
    ~BusTestPeer();

    // True once the peer owns its name.
    bool isReady() const { return m_ready; }
    // What the peer said on standard error, for failure messages.
    QString errors();

    // Kills the peer and waits until the bus has seen it go.
    void kill();

    // The peer's executable, beside the test's own.
    static QString program();

private:
    QString m_busName;
    QProcess m_process;
    bool m_ready = false;
};
