#include "CallerKill.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <chrono>
#include <csignal>

void CallerKill::start(const QDBusConnection &bus, const QString &caller, qint64 delayMicros)
{
    waitUntilDone();
    m_caller = caller;
    m_pid = bus.interface()->asyncCall(QStringLiteral("GetConnectionUnixProcessID"), caller);
    m_thread = std::thread([pid = *m_pid, delayMicros]() mutable {
        pid.waitForFinished();
        const uint process = pid.reply().arguments().value(0).toUInt();
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
        if (process > 0)
            ::kill(pid_t(process), SIGKILL);
    });
}

void CallerKill::holdUp(const QString &caller)
{
    // Until the bus has told the process, the kill waits for this very
    // thread; only a caller that calls before it has its reply comes so early.
    if (m_thread.joinable() && caller == m_caller && m_pid->isFinished())
        waitUntilDone();
}

void CallerKill::waitUntilDone()
{
    if (m_thread.joinable())
        m_thread.join();
}
