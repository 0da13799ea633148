#include "app/GruppePasst.h"

#include "config/ConfigState.h"
#include "platform/Text8.h"

namespace {
// A hierarchy text hits every group that begins with it; an empty one hits
// nothing, so "*" alone or ";*" never counts.
bool hits(QByteArrayView text, bool hierarchy, const QByteArray &g)
{
    if (hierarchy)
        return !text.isEmpty() && g.startsWith(text);
    return g == text;
}

bool isExclusion(const QByteArray &pattern)
{
    return pattern.startsWith(';');
}

// Include patterns are compared whole, or without their trailing "*".
bool includeHits(const QByteArray &pattern, const QByteArray &g)
{
    const bool hierarchy = pattern.endsWith('*');
    const QByteArrayView text(pattern.constData(), pattern.size() - (hierarchy ? 1 : 0));
    return hits(text, hierarchy, g);
}

// Exclude patterns lose their leading ";" and a trailing "*".
bool excludeHits(const QByteArray &pattern, const QByteArray &g)
{
    const bool hierarchy = pattern.endsWith('*');
    const QByteArrayView text(pattern.constData() + 1, pattern.size() - 1 - (hierarchy ? 1 : 0));
    return hits(text, hierarchy, g);
}

bool anyIncludeHits(const SourceList &quellen, const QByteArray &g)
{
    for (const QByteArray &pattern : quellen) {
        if (pattern.isEmpty() || isExclusion(pattern))
            continue;
        if (includeHits(pattern, g))
            return true;
    }
    return false;
}

bool anyExcludeHits(const SourceList &quellen, const QByteArray &g)
{
    for (const QByteArray &pattern : quellen) {
        if (isExclusion(pattern) && excludeHits(pattern, g))
            return true;
    }
    return false;
}
} // namespace

bool GruppePasst(const QByteArray &gruppenName, qsizetype zielIndex)
{
    return GroupMatch(gruppenName).feeds(zielIndex);
}

GroupMatch::GroupMatch(const QByteArray &gruppenName) : m_lowered(asciiLower(gruppenName)) {}

bool GroupMatch::feeds(qsizetype zielIndex) const
{
    const Ziel &ziel = Ziele.at(static_cast<size_t>(zielIndex));
    // A target never takes articles from its own group. Qt 6 compares
    // ignoring the case of ASCII letters only, as asciiLower lowers them.
    if (QByteArrayView(m_lowered).compare(ziel.name, Qt::CaseInsensitive) == 0)
        return false;
    // A row whose source list has been released feeds nothing.
    if (!ziel.quellen)
        return false;
    return anyIncludeHits(*ziel.quellen, m_lowered) && !anyExcludeHits(*ziel.quellen, m_lowered);
}
