/*
 * Turns the selected hierarchy entry into its groups or shows them, and turns a single group into
 * its parent hierarchy, then redraws the source list.
 */
#include "config/TDlgConfig.h"

#include "config/Catalogues.h"
#include "config/HierarchyTools.h"
#include "platform/MessageBoxes.h"

void TDlgConfig::mnuH2GClick(QObject *Sender)
{
    BaueKataloge();
    if (Sender == mnuHShow) {
        const QString text = hierarchieAnzeige(Quellen->at(QuellIndex), zielName(), Gruppenkatalog);
        messageBoxes().show(MessageBoxes::Icon::Information, QStringLiteral("Trovale"), text);
        return;
    }
    hierarchieInGruppen(*Quellen, QuellIndex, zielName(), Gruppenkatalog);
    ZeigeQuellen();
}

void TDlgConfig::mnuG2HClick()
{
    const qsizetype zeile = gruppeInHierarchie(*Quellen, QuellIndex);
    if (zeile < 0)
        return;
    // Covered rows above the entry are gone, so its new row can be smaller.
    QuellIndex = int(zeile);
    ZeigeQuellen(QuellIndex);
}
