#pragma once

#include <QByteArray>

// Whether the group (name as the server reports it) feeds target row
// zielIndex of Ziele: not the target itself, at least one include pattern
// hits and no exclude pattern hits.
bool GruppePasst(const QByteArray &gruppenName, qsizetype zielIndex);
