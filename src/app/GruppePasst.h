#pragma once

#include <QByteArray>
#include <QList>

struct Ziel;

// Whether the group (name as the server reports it) feeds target row
// zielIndex of Ziele: not the target itself, at least one include pattern
// hits and no exclude pattern hits.
bool GruppePasst(const QByteArray &gruppenName, qsizetype zielIndex);

// The same answer for one target row, its source patterns read once. The
// walk asks every row for every group, so it keeps these for the walk and
// lowers each group's name once.
class TargetPatterns
{
public:
    explicit TargetPatterns(const Ziel &ziel);

    // loweredGroup: the group's name with its ASCII letters lowered.
    bool feeds(const QByteArray &loweredGroup) const;

private:
    struct Pattern
    {
        QByteArray text;
        bool hierarchy;

        bool hits(const QByteArray &g) const;
    };

    QByteArray m_name;
    bool m_released;
    QList<Pattern> m_includes;
    QList<Pattern> m_excludes;
};
