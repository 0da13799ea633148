#pragma once

#include <QByteArray>
#include <QString>

// Writes a shortcut that starts target with the given arguments. Answers
// whether the platform's link writer could be asked to save it; whether
// the save succeeded is not told. Never raises an error. Paths are the
// system's bytes.
bool ErzeugeVerknuepfung(const QByteArray &targetPath, const QString &arguments,
                         const QByteArray &linkPath, const QString &description);

// The shortcut step of reading the configuration: writes the shortcut that
// opens configure mode beside the executable when no file of that name is
// there. Silent whatever happens.
void StelleVerknuepfungSicher();
