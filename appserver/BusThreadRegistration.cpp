#include "BusThreadRegistration.h"

#include "ThreadHandOff.h"

#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QThread>

BusThreadRegistration::BusThreadRegistration(const QDBusConnection &bus, const QString &path,
                                             QDBusVirtualObject &object)
    : m_bus(bus), m_path(path), m_object(object), m_home(QThread::currentThread())
{
    // The bus's own interface object lives on the thread that reads the bus.
    const QDBusConnectionInterface *busInterface = m_bus.interface();
    if (!busInterface)
        return;
    // From here on Qt's bus thread calls the object (see handleMessage()).
    announceHandOff(&m_object);
    m_object.moveToThread(busInterface->thread());
    m_registered = m_bus.registerVirtualObject(m_path, &m_object);
}

BusThreadRegistration::~BusThreadRegistration()
{
    if (m_registered)
        m_bus.unregisterObject(m_path);
    if (m_object.thread() == m_home)
        return;
    // Runs after the calls already handed to the object.
    QMetaObject::invokeMethod(&m_object, handedOff([this] { m_object.moveToThread(m_home); }),
                              Qt::BlockingQueuedConnection);
}
