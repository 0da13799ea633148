/*
 * Hands out integer handles for group names and resolves them until they are closed; a lookup or
 * close of a handle that is not in the hash throws.
 */
#include "HandleTable.h"

#include "AppError.h"

#include <limits>

namespace {
AppError invalidHandle(qint32 handle)
{
    return AppError(AppError::Kind::InvalidHandle,
                        QStringLiteral("Ungültiges Handle: %1").arg(handle));
}

qint32 following(qint32 handle)
{
    return handle == std::numeric_limits<qint32>::max() ? 1 : handle + 1;
}
} // namespace

qint32 HandleTable::open(const QString &group)
{
    // Handles are positive and not reused while open; after the largest
    // one the count starts again at 1.
    while (m_groups.contains(m_next))
        m_next = following(m_next);
    const qint32 handle = m_next;
    m_groups.insert(handle, group);
    // Moving on at once keeps a handle closed right after opening from coming back: open, close,
    // open answers 1, then 2.
    m_next = following(m_next);
    return handle;
}

QString HandleTable::group(qint32 handle) const
{
    const auto it = m_groups.constFind(handle);
    if (it == m_groups.constEnd())
        throw invalidHandle(handle);
    return *it;
}

void HandleTable::close(qint32 handle)
{
    if (!m_groups.remove(handle))
        throw invalidHandle(handle);
}
