#include "app/GruppePasst.h"

#include "config/ConfigState.h"
#include "platform/Text8.h"

SourcePattern::SourcePattern(QByteArrayView pattern)
    : exclusion(pattern.startsWith(';')),
      hierarchy(pattern.endsWith('*')),
      text(pattern.sliced(exclusion ? 1 : 0).chopped(hierarchy ? 1 : 0))
{
}

bool SourcePattern::hits(QByteArrayView g) const
{
    if (hierarchy)
        return !hitsNothing() && g.startsWith(text);
    return g == text;
}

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
        if (pattern.isEmpty())
            continue;
        const SourcePattern read(pattern);
        (read.exclusion ? excluded : included) |= read.hits(g);
    }
    return included && !excluded;
}
