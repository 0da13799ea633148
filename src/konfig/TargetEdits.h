#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

class IniFile;

// The companion's changes of the target table, each the dialog's: the
// table is read from [Settings], changed in Ziele, checked as OK checks it
// and written as OK writes it. Every refusal raises Error with the text
// the dialog would show or one in its manner.

// The table as the dialog lists it: each target, its sources indented.
QString tableText(const IniFile &ini);

// A new target with these sources, or the sources of the target the file
// holds under that name (letter case ignored as the file ignores it).
void setTarget(IniFile &ini, const QByteArray &name, const QByteArrayList &sources);

// Renames a target; refused when another target has the new name.
void renameTarget(IniFile &ini, const QByteArray &oldName, const QByteArray &newName);

// Removes a target with its sources; its marks stay.
void removeTarget(IniFile &ini, const QByteArray &name);
