/*
 * Keeps the marks of [Groups] in an INI file that the caller owns and that must outlive the
 * object. A pair is checked with refusalOf(), then startMark() gives its starting point and
 * store() records how far it has come. Checked pairs are remembered per object, so a shared key is
 * noticed only between pairs checked through the same one.
 */
#include "config/CopyMarks.h"

#include "ini/IniFile.h"
#include "platform/CheckedMath.h"

namespace {
const QByteArray GroupsSection = QByteArrayLiteral("Groups");
} // namespace

IniKey CopyMarks::keyOf(const QByteArray &target, const QByteArray &group)
{
    return target + '/' + group;
}

std::optional<MarkKeyRefusal> CopyMarks::refusalOf(const QByteArray &target, const QByteArray &group)
{
    const IniKey key = keyOf(target, group);
    if (const IniRefusal fault = key.refusal(); fault != IniRefusal::None)
        return MarkKeyRefusal{fault, {}, {}};
    const std::optional<qsizetype> held = m_pairKeys.find(key);
    if (!held) {
        m_pairKeys.add(key);
        // Both containers grow together, so the number found in m_pairKeys is the pair's index in
        // m_pairs.
        m_pairs.append(Pair{target, group});
    } else if (const Pair &other = m_pairs[*held]; other.target != target || other.group != group) {
        // Target "a/b" with group "c" and target "a" with group "b/c" both give "a/b/c"; whichever
        // is checked second is refused.
        return MarkKeyRefusal{IniRefusal::None, other.target, other.group};
    }
    return std::nullopt;
}

std::optional<qint32> CopyMarks::storedMark(const IniKey &key) const
{
    qint32 mark;
    if (!parseIniNumber(m_ini.readText(GroupsSection, key, QByteArray()), &mark))
        return std::nullopt;
    return mark;
}

qint32 CopyMarks::startMark(const IniKey &key, qint32 lowestNumber) const
{
    // With a lowest number of 100, no mark or a mark of 40 gives 99, while a mark of 120 stays
    // 120.
    const qint32 lowestMark = checkedSub(lowestNumber, 1);
    return qMax(storedMark(key).value_or(lowestMark), lowestMark);
}

bool CopyMarks::store(const IniKey &key, qint32 mark, const std::function<void()> &beforeChange)
{
    const bool changes = !m_ini.holds(GroupsSection, key, QByteArray::number(mark));
    if (changes && beforeChange)
        beforeChange();
    m_ini.writeNumber(GroupsSection, key, mark);
    return changes;
}

QByteArrayList CopyMarks::keys() const
{
    return m_ini.readKeyNames(GroupsSection);
}

QByteArrayList CopyMarks::keysOfTarget(const QByteArray &target) const
{
    // The empty group leaves the "/" at the end, so target "a" does not pick up the keys of target
    // "ab".
    const QByteArray prefix = keyOf(target, QByteArray()).folded();
    QByteArrayList found;
    for (const QByteArray &key : keys()) {
        if (IniKey(key).folded().startsWith(prefix))
            found.append(key);
    }
    return found;
}

qsizetype CopyMarks::remove(const QByteArrayList &keys)
{
    IniKeySet gone;
    for (const QByteArray &key : keys)
        gone.add(key);
    qsizetype removed = 0;
    QList<QPair<QByteArray, QByteArray>> kept;
    for (const QByteArray &key : this->keys()) {
        if (gone.find(key))
            ++removed;
        else
            kept.append({key, m_ini.readText(GroupsSection, key, QByteArray())});
    }
    // The section is left untouched when no key matched.
    if (removed > 0)
        m_ini.replaceSection(GroupsSection, kept);
    return removed;
}
