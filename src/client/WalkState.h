#pragma once

#include "client/NewsServer.h"
#include "ini/IniFile.h"

#include <QByteArray>

#include <memory>

// The state of a group walk: the INI file and the server object the walker
// opens, the current group and its loaded article. One set per process,
// shared by the group walker, its callbacks and the group access routines.

// Owned by the walker.
inline std::unique_ptr<IniFile> IniDatei;  // from the start of a walk to its end
inline std::unique_ptr<NewsServer> Server; // empty outside a batch walk
inline qint32 GruppenAnzahl = 0;           // first group count of the walk
inline qint32 GruppenNr = 0;               // 1-based number of the current group
inline QByteArray GruppenName;             // as the server reports it

// Owned by the group access routines.
inline bool GruppeOffen = false;
inline qint32 GruppenHandle = 0;
inline qint32 ArtikelNrMin = 0;
inline qint32 ArtikelNrMax = 0;
inline QByteArray Artikel;     // text of the loaded article
inline qint32 ArtikelNr = 0;   // its number; -1 = none loaded
inline QByteArray ArtikelKopie; // text of the last Message-ID rewrite

// Back to the state at process start.
void resetWalkState();
