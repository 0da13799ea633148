/*
 * Releases the server object before the INI file object, then gives the walk's shared values their
 * initial contents again.
 */
#include "client/WalkState.h"

void resetWalkState()
{
    Server.reset();
    IniDatei.reset();
    GruppenAnzahl = 0;
    GruppenNr = 0;
    GruppenName.clear();
    GruppeOffen = false;
    GruppenHandle = 0;
    ArtikelNrMin = 0;
    ArtikelNrMax = 0;
    Artikel.clear();
    ArtikelNr = 0;
    ArtikelKopie.clear();
}
