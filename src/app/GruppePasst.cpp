#include "app/GruppePasst.h"

#include "config/ConfigState.h"
#include "platform/Text8.h"

namespace {
// A pattern ending in "*" hits every group that begins with the text before
// it, unless that text is empty: "*" alone or ";*" never counts. Any other
// pattern hits the group it equals.
bool hits(QByteArrayView pattern, const QByteArray &g)
{
    if (pattern.endsWith('*')) {
        const QByteArrayView text = pattern.chopped(1);
        return !text.isEmpty() && g.startsWith(text);
    }
    return g == pattern;
}
} // namespace

bool GruppePasst(const QByteArray &gruppenName, qsizetype zielIndex)
{
    const Ziel &ziel = Ziele.at(static_cast<size_t>(zielIndex));
    const QByteArray g = asciiLower(gruppenName);
    // A target never takes articles from its own group. Qt 6 compares
    // ignoring the case of ASCII letters only, as asciiLower lowers them.
    if (QByteArrayView(g).compare(ziel.name, Qt::CaseInsensitive) == 0)
        return false;
    // A row whose source list has been released feeds nothing.
    if (!ziel.quellen)
        return false;
    bool included = false;
    bool excluded = false;
    for (const QByteArray &pattern : *ziel.quellen) {
        if (pattern.startsWith(';'))
            excluded = excluded || hits(QByteArrayView(pattern).sliced(1), g);
        else if (!pattern.isEmpty())
            included = included || hits(pattern, g);
    }
    return included && !excluded;
}
