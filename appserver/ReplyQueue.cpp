/*
 * Keeps one caller's replies in a deque while imports wait for their answers. An import enters as
 * its call, is later overwritten in place by its reply, and until then holds back what stands
 * behind it. The two counters cover just the entries still awaited; fits() reads them to decide
 * whether another import may begin.
 */
#include "ReplyQueue.h"

#include <algorithm>
#include <utility>

void ReplyQueue::add(const QDBusMessage &reply, bool send)
{
    if (send || !m_entries.empty())
        m_entries.push_back({reply, false, send, 0});
}

void ReplyQueue::addImport(const QDBusMessage &call, qint64 bytes)
{
    m_entries.push_back({call, true, call.isReplyRequired(), bytes});
    ++m_importsAwaited;
    m_bytesAwaited += bytes;
}

bool ReplyQueue::fits(qint64 bytes, const NewsBackend::ImportWindow &window) const
{
    if (m_importsAwaited == 0)
        return true;
    // With a window of 4 imports and 1000 bytes, and one import of 900 bytes awaited, 100 more
    // bytes fit and 101 do not.
    return m_importsAwaited < window.count && m_bytesAwaited + bytes <= window.bytes;
}

std::deque<ReplyQueue::Entry>::iterator ReplyQueue::oldestAwaited()
{
    return std::find_if(m_entries.begin(), m_entries.end(), [](const Entry &entry) { return entry.awaited; });
}

const QDBusMessage &ReplyQueue::oldestImport() const
{
    return std::find_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return entry.awaited; })
        ->message;
}

void ReplyQueue::answerOldestImport(const QDBusMessage &reply)
{
    const auto oldest = oldestAwaited();
    oldest->message = reply;
    oldest->awaited = false;
    --m_importsAwaited;
    m_bytesAwaited -= std::exchange(oldest->bytes, 0);
}

QList<QDBusMessage> ReplyQueue::takeSendable()
{
    QList<QDBusMessage> sendable;
    while (!m_entries.empty() && !m_entries.front().awaited) {
        if (m_entries.front().send)
            sendable.append(m_entries.front().message);
        m_entries.pop_front();
    }
    return sendable;
}
