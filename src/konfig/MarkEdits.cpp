#include "konfig/MarkEdits.h"

#include "app/MarkKeys.h"
#include "config/Configuration.h"
#include "platform/IniDocument.h"
#include "platform/IniFile.h"

#include <functional>

namespace {
const QByteArray GroupsSection = QByteArrayLiteral("Groups");

// Rewrites [Groups] without the keys that gone() picks, in one write.
qsizetype removeMarks(IniFile &ini, const std::function<bool(const QByteArray &folded)> &gone)
{
    qsizetype removed = 0;
    writeUnderLock(ini, [&] {
        QList<QPair<QByteArray, QByteArray>> kept;
        for (const QByteArray &key : ini.readKeyNames(GroupsSection)) {
            if (gone(foldedIniName(key)))
                ++removed;
            else
                kept.append({key, ini.readText(GroupsSection, key, QByteArray())});
        }
        if (removed > 0)
            ini.replaceSection(GroupsSection, kept);
    });
    return removed;
}
} // namespace

qsizetype removeAllMarks(IniFile &ini)
{
    return removeMarks(ini, [](const QByteArray &) { return true; });
}

qsizetype removeTargetMarks(IniFile &ini, const QByteArray &target)
{
    const QByteArray prefix = foldedIniName(MarkKeys::keyOf(target, QByteArray()));
    return removeMarks(ini, [&prefix](const QByteArray &key) { return key.startsWith(prefix); });
}

qsizetype removePairMarks(IniFile &ini, const QByteArrayList &pairs)
{
    QList<QByteArray> keys;
    for (const QByteArray &pair : pairs)
        keys.append(foldedIniName(pair));
    return removeMarks(ini, [&keys](const QByteArray &key) { return keys.contains(key); });
}
