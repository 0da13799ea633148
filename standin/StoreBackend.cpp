/*
 * Answers news calls from the store on disk, with a handle in place of the group's name once a
 * group is open. openGroup turns a name into a handle, the number and text calls look the name up
 * again through it, and closeGroup gives it back. Nothing read from the store is kept between
 * calls.
 */
#include "StoreBackend.h"

#include "StandinError.h"
#include "Store.h"

qint32 StoreBackend::groupCount()
{
    return qint32(m_store.groups().size());
}

QString StoreBackend::groupName(qint32 index)
{
    // One copy of the list serves both the check and the access, so a group removed meanwhile by
    // another process cannot put index out of range.
    const QStringList groups = m_store.groups();
    if (index < 0 || index >= groups.size())
        throw StandinError(StandinError::Kind::InvalidIndex,
                           QStringLiteral("Ungültiger Gruppenindex: %1 (es gibt %2 Gruppen)")
                               .arg(index)
                               .arg(groups.size()));
    return groups.at(index);
}

qint32 StoreBackend::openGroup(const QString &group)
{
    if (!m_store.hasGroup(group))
        throw StandinError(StandinError::Kind::UnknownGroup, unknownGroupText(group));
    return m_handles.open(group);
}

qint32 StoreBackend::lowestNumber(qint32 handle)
{
    return m_store.range(m_handles.group(handle)).min;
}

qint32 StoreBackend::highestNumber(qint32 handle)
{
    return m_store.range(m_handles.group(handle)).max;
}

QByteArray StoreBackend::articleText(qint32 handle, qint32 number)
{
    return m_store.article(m_handles.group(handle), number);
}

void StoreBackend::importArticle(const QByteArray &text, const QString &group, bool, bool)
{
    // The text of a number without article: a gap in the source stays a gap.
    if (text.isEmpty())
        return;
    // The article is on disk before the reply leaves.
    m_store.append(group, {text});
}

void StoreBackend::closeGroup(qint32 handle)
{
    m_handles.close(handle);
}
