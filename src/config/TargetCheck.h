#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A target of Ziele that the INI file cannot store as it stands: its row
// and a German text that names it and says why.
struct ZielFehler
{
    int zeile;
    QString text;
};

// The first row whose target [Settings] would refuse (a name the file
// cannot hold as a key, a source pattern that would break the line) or
// would store under the key of an earlier row, so that the earlier row's
// sources were lost; none when the whole table can be stored.
std::optional<ZielFehler> pruefeZiele();

// The first row whose target the INI file takes for the same key as name
// (letter case ignored as the file ignores it); -1 when none.
int zeileVonZiel(const QByteArray &name);
