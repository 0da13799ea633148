#include "app/GruppePasst.h"

#include "config/ConfigState.h"
#include "platform/Text8.h"

#include <algorithm>

namespace {
bool isExclusion(const QByteArray &pattern)
{
    return pattern.startsWith(';');
}

// Include patterns are compared whole, or without their trailing "*";
// exclude patterns lose their leading ";" first.
QByteArray textOf(const QByteArray &pattern, qsizetype skipped)
{
    const bool hierarchy = pattern.endsWith('*');
    return pattern.mid(skipped, pattern.size() - skipped - (hierarchy ? 1 : 0));
}

// Compared here byte by byte, not by startsWith: a walk asks every pattern
// of every target for each group, most of them part within a few bytes,
// and the library's call and memcmp cost the walk more than the bytes do.
bool beginsWith(const QByteArray &g, const QByteArray &text)
{
    if (g.size() < text.size())
        return false;
    const char *name = g.constData();
    for (const char c : text) {
        if (*name++ != c)
            return false;
    }
    return true;
}
} // namespace

bool GruppePasst(const QByteArray &gruppenName, qsizetype zielIndex)
{
    return TargetPatterns(Ziele.at(static_cast<size_t>(zielIndex))).feeds(asciiLower(gruppenName));
}

TargetPatterns::TargetPatterns(const Ziel &ziel) : m_name(ziel.name), m_released(!ziel.quellen)
{
    if (m_released)
        return;
    for (const QByteArray &pattern : *ziel.quellen) {
        if (pattern.isEmpty())
            continue;
        const bool exclusion = isExclusion(pattern);
        const Pattern read{textOf(pattern, exclusion ? 1 : 0), pattern.endsWith('*')};
        (exclusion ? m_excludes : m_includes).append(read);
    }
}

bool TargetPatterns::feeds(const QByteArray &loweredGroup) const
{
    // A target never takes articles from its own group. Qt 6 compares
    // ignoring the case of ASCII letters only, as asciiLower lowers them.
    if (QByteArrayView(loweredGroup).compare(m_name, Qt::CaseInsensitive) == 0)
        return false;
    // A row whose source list has been released feeds nothing.
    if (m_released)
        return false;
    const auto hit = [&](const Pattern &pattern) { return pattern.hits(loweredGroup); };
    return std::any_of(m_includes.begin(), m_includes.end(), hit)
        && std::none_of(m_excludes.begin(), m_excludes.end(), hit);
}

// A hierarchy text hits every group that begins with it; an empty one hits
// nothing, so "*" alone or ";*" never counts.
bool TargetPatterns::Pattern::hits(const QByteArray &g) const
{
    if (hierarchy)
        return !text.isEmpty() && beginsWith(g, text);
    return g == text;
}
