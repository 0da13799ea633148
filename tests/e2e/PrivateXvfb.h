#pragma once

#include <QProcess>
#include <QString>

// A private X server (Xvfb, no TCP) on a display number that the server
// picks itself among the free ones, so that parallel tests never meet.
// It leads a process group of its own, ended by stop().
class PrivateXvfb
{
public:
    PrivateXvfb() = default;
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;
    ~PrivateXvfb();

    // Raises HarnessError when the server does not come up.
    void start(const QString &logPath);
    void stop();

    bool running() const { return !m_display.isEmpty(); }
    // ":N", the value for DISPLAY.
    const QString &display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
    qint64 m_processGroup = -1;
};
