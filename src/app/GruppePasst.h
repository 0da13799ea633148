#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Whether the group (name as the server reports it) feeds target row
// zielIndex of Ziele: not the target itself, at least one include pattern
// hits and no exclude pattern hits.
bool GruppePasst(const QByteArray &gruppenName, qsizetype zielIndex);

// One non-empty pattern of a target's source list, as written: ";" first
// makes it an exclusion, "*" last a hierarchy that hits every group
// beginning with the text before it. Any other pattern hits the group it
// equals. The text is a view into the pattern.
struct SourcePattern
{
    explicit SourcePattern(QByteArrayView pattern);

    // "*" alone or ";*": an empty hierarchy text never counts.
    bool hitsNothing() const { return hierarchy && text.isEmpty(); }
    // g: the group's name with its ASCII letters lowered.
    bool hits(QByteArrayView g) const;

    bool exclusion;
    bool hierarchy;
    QByteArrayView text;
};
