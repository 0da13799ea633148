#pragma once

#include <QString>

// The store's writer lock: an exclusive flock() on the store's file
// store.lock, which stays in place. The kernel drops the lock when its
// holder ends, however it ends, so a killed writer never leaves the store
// locked (a lock file that is created and removed would leave an empty
// file behind when killed in between, and every later writer would wait
// for it to grow old). The file is its owner's alone (mode 0600), and a
// symbolic link in its place is refused, not followed.
class StoreLock
{
public:
    // Waits up to waitMs for the lock of the store in root; fails with
    // StandinError after that.
    StoreLock(const QString &root, int waitMs);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

private:
    int m_fd = -1;
};
