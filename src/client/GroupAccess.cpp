#include "client/GroupAccess.h"

#include "client/InternalError.h"
#include "client/WalkState.h"

void HoleGruppenliste(QByteArrayList &list, const GruppenlistenFortschritt &fortschritt)
{
    list.clear();
    // Its own object, so that this works outside a batch walk; it is
    // released however the loop ends.
    const std::unique_ptr<NewsServer> server = createNewsServer(TessaroProgId);
    const qint32 count = server->NewsGrpCount();
    NewsServer::NamesReceived received;
    if (fortschritt)
        received = [&](qint32 n) { fortschritt(n, count); };
    server->NewsGrpNames(count, list, received);
}

void OeffneGruppe()
{
    if (GruppeOffen)
        internerFehler(QString::fromUtf8("Interner Fehler: Versuch, eine Gruppe mehrfach zu öffnen!"));
    GruppenHandle = Server->NewsGrpOpen(GruppenName);
    ArtikelNrMin = Server->NewsArtNoMin(GruppenHandle);
    ArtikelNrMax = Server->NewsArtNoMax(GruppenHandle);
    // Only now: a failed call above leaves the group for the walker closed.
    GruppeOffen = true;
}

void LadeArtikel(qint32 number)
{
    if (!GruppeOffen)
        internerFehler(QString::fromUtf8(
            "Interner Fehler: Gruppe ist nicht geöffnet, aber \"LadeArtikel\" wurde aufgerufen!"));
    Artikel = Server->NewsArtText(GruppenHandle, number);
    ArtikelNr = number;
}
