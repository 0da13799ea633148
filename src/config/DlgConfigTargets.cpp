/*
 * Adds, renames and deletes targets in Ziele, then has ZeigeZiele rebuild both lists. A chosen
 * name that another row already holds selects that row and changes nothing.
 */
#include "config/TDlgConfig.h"

#include "config/Catalogues.h"
#include "config/DlgChooseTessaroGroup.h"
#include "config/TargetCheck.h"
#include "platform/MessageBoxes.h"

#include <QListWidget>

void TDlgConfig::butNeuClick()
{
    BaueKataloge();
    QByteArray name;
    if (!WaehleTessaroGruppe(name, Gruppenkatalog))
        return;
    // A second row under a name the file already holds would lose one
    // row's sources on saving; the existing target is selected instead.
    if (const int vorhanden = zeileVonZiel(name); vorhanden >= 0) {
        ZeigeZiele(vorhanden);
        return;
    }
    Ziele.push_back({name, std::make_unique<SourceList>()});
    ZeigeZiele(int(Ziele.size()) - 1);
}

void TDlgConfig::butEditClick()
{
    BaueKataloge();
    QByteArray name = zielName();
    if (!WaehleTessaroGruppe(name, Gruppenkatalog))
        return;
    // Finding the target's own row is no clash, so OK on the unchanged name passes.
    if (const int vorhanden = zeileVonZiel(name); vorhanden >= 0 && vorhanden != ZielIndex) {
        ZeigeZiele(vorhanden);
        return;
    }
    // Only the name changes; the target keeps its sources.
    Ziele[size_t(ZielIndex)].name = name;
    ZeigeZiele();
}

void TDlgConfig::butDelClick()
{
    ZielIndex = selectedRow(lb);
    const QString name = lb->item(ZielIndex)->text();
    const QString question = QStringLiteral("Soll der Trovale-Eintrag mit Zielgruppe \"") + name
                             + QStringLiteral("\" incl. Zuordnungen wirklich gelöscht werden?");
    if (!messageBoxes().confirm(QStringLiteral("Bestätigen"), question))
        return;
    // This frees the source list that Quellen and the row's item data still point to, so
    // ZeigeZiele has to follow at once.
    Ziele.erase(Ziele.begin() + ZielIndex);
    ZeigeZiele(-1);
}
