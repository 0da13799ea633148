#pragma once

#include <QDBusPendingCall>
#include <QString>

#include <optional>
#include <thread>

class QDBusConnection;

// Sends SIGKILL to the process of a bus caller a while after its reply,
// from a thread of its own, so that the server goes on serving meanwhile.
// The caller's next call waits for the kill (holdUp), so that the killed
// client never gets past the call that set the kill off.
class CallerKill
{
public:
    CallerKill() = default;
    CallerKill(const CallerKill &) = delete;
    CallerKill &operator=(const CallerKill &) = delete;
    ~CallerKill() { waitUntilDone(); }

    // On the thread that reads the bus, before the caller's reply goes out:
    // the bus then tells the caller's process before the caller can call
    // again. The kill waits for that answer on its own thread.
    void start(const QDBusConnection &bus, const QString &caller, qint64 delayMicros);
    // Before every call: waits for the kill when the call is its caller's.
    void holdUp(const QString &caller);

private:
    void waitUntilDone();

    QString m_caller;
    std::optional<QDBusPendingCall> m_pid;
    std::thread m_thread;
};
