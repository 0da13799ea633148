#pragma once

#include <QDBusConnection>
#include <QString>

class QDBusVirtualObject;
class QThread;

// Registers a virtual object at a path of a bus connection and moves it to
// the thread that reads the bus, so that Qt calls it there, without waking
// another thread per call. Its handleMessage() must therefore never wait
// for the bus: Qt's blocking calls, and its signal connections and service
// watchers made on that thread, wait for that very thread and never return.
// When the registration ends, the calls under way are finished and the
// object is back on the thread that registered it.
class BusThreadRegistration
{
public:
    BusThreadRegistration(const QDBusConnection &bus, const QString &path, QDBusVirtualObject &object);
    ~BusThreadRegistration();
    BusThreadRegistration(const BusThreadRegistration &) = delete;
    BusThreadRegistration &operator=(const BusThreadRegistration &) = delete;

    bool isRegistered() const { return m_registered; }

private:
    QDBusConnection m_bus;
    QString m_path;
    QDBusVirtualObject &m_object;
    QThread *m_home;
    bool m_registered = false;
};
