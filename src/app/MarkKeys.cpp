#include "app/MarkKeys.h"

#include "platform/IniDocument.h"

std::optional<MarkKeyRefusal> MarkKeys::refusalOf(const QByteArray &target, const QByteArray &group)
{
    const QByteArray key = keyOf(target, group);
    if (const IniRefusal fault = iniKeyRefusal(key); fault != IniRefusal::None)
        return MarkKeyRefusal{fault, {}, {}};
    const QByteArray folded = foldedIniName(key);
    const auto held = m_pairsByKey.constFind(folded);
    if (held == m_pairsByKey.cend())
        m_pairsByKey.insert(folded, Pair{target, group});
    else if (held->target != target || held->group != group)
        return MarkKeyRefusal{IniRefusal::None, held->target, held->group};
    return std::nullopt;
}
