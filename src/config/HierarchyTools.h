#pragma once

#include "config/ConfigState.h"

#include <QString>

// The algorithms behind the hierarchy items of the configuration dialog's
// Extras menu, on a target's source list. target is the selected target's
// name; catalogue is Gruppenkatalog.

// The information text listing the groups under the hierarchy entry
// (";" in front allowed), the target left out, last catalogue group first.
QString hierarchieAnzeige(const QByteArray &entry, const QByteArray &target,
                          const QByteArrayList &catalogue);

// Replaces the hierarchy entry at row index by the groups under it that the
// list does not hold yet (plain or excluded), in catalogue order, excluded
// ones when the entry is excluded; the target is never added.
void hierarchieInGruppen(SourceList &sources, qsizetype index, const QByteArray &target,
                         const QByteArrayList &catalogue);

// Replaces the group entry at row index by its parent hierarchy and removes
// the entries that hierarchy covers. Answers the entry's new row, or -1 when
// the entry has no "." and nothing changed.
qsizetype gruppeInHierarchie(SourceList &sources, qsizetype index);
