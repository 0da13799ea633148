#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Group access on the walker's current group (see GroupState.h). The three
// group routines check their calling order and end the process through
// internerFehler() when it is wrong.

// Clears the list, then appends the names of all server groups in server
// order, through a server object of its own.
void HoleGruppenliste(QByteArrayList &list);

// Opens GruppenName and reads its article range.
void OeffneGruppe();

// Loads one article of the open group into Artikel.
void LadeArtikel(qint32 number);

// SucheKopfzeile() and the rewrite under a new Message-ID belong to the
// group access routines, though no path of the program reaches them today:
// the copying pass stores every copy unchanged, with an empty ID prefix.

// Looks for a header (name with colon and blank) in Artikel. position is
// 1-based and 0 when not found; end and value are set only when found.
bool SucheKopfzeile(const QByteArray &name, qint32 &position, qint32 &end, QByteArray &value);

// Stores the loaded article into the target: unchanged with an empty ID
// prefix, else under a new Message-ID with the prefix put in.
void SpeichereArtikelKopie(const QByteArray &target, const QByteArray &idPrefix);
