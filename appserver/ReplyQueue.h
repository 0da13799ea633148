#pragma once

#include "NewsBackend.h"

#include <QDBusMessage>
#include <QList>

#include <deque>

// The replies of one caller's calls, kept in the order of the calls: a
// reply leaves only after the replies of every earlier call. An import
// that the backend took ahead of its answer holds its place until that
// answer comes; what such imports hold in texts is counted for the
// backend's window.
class ReplyQueue
{
public:
    // The reply of a call that was answered at once; send: whether the
    // caller wants it.
    void add(const QDBusMessage &reply, bool send);
    // A NewsImport call whose answer comes later.
    void addImport(const QDBusMessage &call, qint64 bytes);

    bool empty() const { return m_entries.empty(); }
    int importsAwaited() const { return m_importsAwaited; }
    // Whether one more import of bytes fits the window beside the awaited
    // ones. Alone it always fits, however large: it is then the only text
    // held.
    bool fits(qint64 bytes, const NewsBackend::ImportWindow &window) const;

    // The oldest import still awaiting its answer; there must be one.
    const QDBusMessage &oldestImport() const;
    void answerOldestImport(const QDBusMessage &reply);

    // The replies to send now, in order: those from the first up to the
    // first import still awaited.
    QList<QDBusMessage> takeSendable();

private:
    struct Entry
    {
        QDBusMessage message; // the reply, or the import's call while awaited
        bool awaited = false;
        bool send = true;
        qint64 bytes = 0;
    };

    std::deque<Entry>::iterator oldestAwaited();

    std::deque<Entry> m_entries;
    int m_importsAwaited = 0;
    qint64 m_bytesAwaited = 0;
};
