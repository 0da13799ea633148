#include "app/MarkKeys.h"

#include "platform/IniDocument.h"
#include "platform/IniFile.h"

QByteArray MarkKeys::keyFor(const QByteArray &target, const QByteArray &group, const IniFile &ini)
{
    const QByteArray key = target + '/' + group;
    ini.checkWritableKey(key);
    const QByteArray folded = foldedIniName(key);
    const auto held = m_pairsByKey.constFind(folded);
    if (held == m_pairsByKey.cend())
        m_pairsByKey.insert(folded, Pair{target, group});
    else if (held->target != target || held->group != group)
        ini.raiseWriteError();
    return key;
}
