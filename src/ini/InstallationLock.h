#pragma once

#include <QByteArray>
#include <QString>

// The lock that lets one process at a time work on an installation's INI
// file: a batch run holds it from start to end, a save of the
// configuration for the moment of its write. An exclusive flock() on a
// file beside the INI file, "<INI file>.lock", which stays in place: the
// kernel drops the lock when its holder ends, however it ends, so a
// killed run never leaves the installation locked.
class InstallationLock
{
public:
    // Opens the lock file of that INI file, creating it (mode 0600) where
    // it is missing. Raises Error "Kann nicht nach <INI> schreiben" when it
    // cannot be created, and that text followed by the lock file's name
    // and the reason when it cannot be opened or is no regular file: a
    // lock that cannot be taken is no sign of another run.
    explicit InstallationLock(const QByteArray &iniPath);
    explicit InstallationLock(const QString &iniPath);
    ~InstallationLock(); // drops the lock
    InstallationLock(const InstallationLock &) = delete;
    InstallationLock &operator=(const InstallationLock &) = delete;

    static QByteArray pathFor(const QByteArray &iniPath);
    const QByteArray &path() const { return m_path; }

    // Takes the lock when it is free: false while another process holds it.
    // Raises Error as the constructor for any other failure.
    bool tryTake();
    // Waits up to waitMs for the lock; false when it is still held then.
    bool takeWithin(int waitMs);

private:
    [[noreturn]] void fail(const QString &what, int error) const;

    QByteArray m_iniPath;
    QByteArray m_path;
    int m_fd = -1;
};
