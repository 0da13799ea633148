/*
 * Picks the number after which a pair's copying starts and turns away a pair whose key the INI
 * file refuses or another pair already holds.
 */
#include "app/MarkKeys.h"

#include "platform/CheckedMath.h"
#include "platform/IniDocument.h"

qint32 MarkKeys::startMark(const IniFile &ini, const QByteArray &key, qint32 lowestNumber)
{
    const qint32 lowestMark = checkedSub(lowestNumber, 1);
    // With a lowest number of 101 the floor is 100: a missing mark or 50 gives 100, while 250
    // stays.
    return qMax(ini.readNumber(QByteArrayLiteral("Groups"), key, lowestMark), lowestMark);
}

std::optional<MarkKeyRefusal> MarkKeys::refusalOf(const QByteArray &target, const QByteArray &group)
{
    const QByteArray key = keyOf(target, group);
    if (const IniRefusal fault = iniKeyRefusal(key); fault != IniRefusal::None)
        return MarkKeyRefusal{fault, {}, {}};
    const QByteArray folded = foldedIniName(key);
    const auto held = m_pairsByKey.constFind(folded);
    // "a" with "b/c" and "a/b" with "c" both make "a/b/c", so the second is refused; a pair asked
    // about again passes.
    if (held == m_pairsByKey.cend())
        m_pairsByKey.insert(folded, Pair{target, group});
    else if (held->target != target || held->group != group)
        return MarkKeyRefusal{IniRefusal::None, held->target, held->group};
    return std::nullopt;
}
