#pragma once

#include <QProcess>
#include <QString>

// A private session bus: a dbus-daemon of its own, listening in a
// temporary folder, allowing everything, and starting services from the
// .service files in serviceDir (D-Bus activation). The daemon leads a
// process group of its own; everything the harness starts beside it joins
// that group, and stop() ends the whole group.
class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus();

    // Writes the configuration into dir and starts the daemon; raises
    // HarnessError when it does not come up.
    void start(const QString &dir, const QString &serviceDir, const QProcessEnvironment &environment);
    void stop();

    const QString &address() const { return m_address; }
    qint64 processGroup() const { return m_processGroup; }

private:
    QProcess m_daemon;
    QString m_address;
    qint64 m_processGroup = -1;
};
