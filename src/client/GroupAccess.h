#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <functional>

// Group access on the walker's current group (see WalkState.h). The three
// group routines check their calling order and end the process through
// internerFehler() when it is wrong.

// Told, after each name, how many of how many names have come.
using GruppenlistenFortschritt = std::function<void(qint32 received, qint32 count)>;

// Clears the list, then appends the names of all server groups in server
// order, through a server object of its own.
void HoleGruppenliste(QByteArrayList &list, const GruppenlistenFortschritt &fortschritt = {});

// Opens GruppenName and reads its article range.
void OeffneGruppe();

// Loads one article of the open group into Artikel.
void LadeArtikel(qint32 number);
