#pragma once

#include <QByteArray>

// Whether the group (name as the server reports it) feeds target row
// zielIndex of Ziele: not the target itself, at least one include pattern
// hits and no exclude pattern hits.
bool GruppePasst(const QByteArray &gruppenName, qsizetype zielIndex);

// The same answer for one group and each row in turn; the walk asks it for
// every target of every group, so the name is lowered once, not per row.
class GroupMatch
{
public:
    explicit GroupMatch(const QByteArray &gruppenName);

    bool feeds(qsizetype zielIndex) const;

private:
    QByteArray m_lowered;
};
