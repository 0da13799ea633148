/*
 * Starts the peer process, takes its first output line as the sign that it is up, and ends it
 * again. Construction blocks until that line has come, the process has ended or ten seconds are
 * over. kill() blocks until the process and then its bus name are gone, and the destructor goes
 * the same way.
 */
#include "bus/BusTestPeer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

BusTestPeer::BusTestPeer(const QString &busName, const QStringList &pathAndInterface)
    : m_busName(busName)
{
    m_process.start(program(), QStringList{busName} + pathAndInterface);
    // A wait may return with only part of a line, so the loop goes on until a whole one can be
    // read; a process that ends early stops it.
    QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning
           && !deadline.hasExpired())
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    m_ready = m_process.canReadLine() && m_process.readLine().trimmed() == "ready";
}

BusTestPeer::~BusTestPeer()
{
    kill();
}

QString BusTestPeer::errors()
{
    return QString::fromLocal8Bit(m_process.readAllStandardError());
}

void BusTestPeer::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // The bus learns of the death a moment later; tests that go on rely on
    // the name being free.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Without a session bus the interface is null and the wait is skipped. A name still held after
    // five seconds is passed over without an error.
    QDeadlineTimer deadline(5000);
    while (bus && bus->isServiceRegistered(m_busName).value() && !deadline.hasExpired())
        QThread::msleep(10);
}

QString BusTestPeer::program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bus_test_peer");
}
