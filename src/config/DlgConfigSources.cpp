/*
 * Adds, replaces, deletes and moves the entries in the selected target's source list. An entry is
 * one byte string that carries its own kind: a leading ";" marks the "ohne" form and a trailing
 * "*" a hierarchy, and the handlers read both back from the text. After a change ZeigeQuellen
 * redraws the list, which also renews QuellIndex for the next handler.
 */
#include "config/TDlgConfig.h"

#include "config/Catalogues.h"
#include "config/DlgChooseTessaroGroup.h"

#include <QAction>
#include <QListWidget>
#include <QToolButton>

void TDlgConfig::butNeu2Click()
{
    ZeigeMenue(popNeu2, butNeu2);
}

void TDlgConfig::NeueGruppe1Click()
{
    neueQuelle(Gruppenkatalog, QByteArray());
}

void TDlgConfig::NeueHierarchie1Click()
{
    neueQuelle(Hierarchiekatalog.texts, QByteArray());
}

void TDlgConfig::ohneGruppe1Click()
{
    neueQuelle(Gruppenkatalog, QByteArrayLiteral(";"));
}

void TDlgConfig::ohneHierarchie1Click()
{
    neueQuelle(Hierarchiekatalog.texts, QByteArrayLiteral(";"));
}

// katalog refers to the module's list, which BaueKataloge() fills in place.
void TDlgConfig::neueQuelle(const QByteArrayList &katalog, const QByteArray &praefix)
{
    BaueKataloge();
    QByteArray name;
    if (!WaehleTessaroGruppe(name, katalog))
        return;
    SourceList &quellen = *Ziele[size_t(selectedRow(lb))].quellen;
    quellen.append(praefix + name);
    ZeigeQuellen(int(quellen.size()) - 1);
}

void TDlgConfig::butEdit2Click()
{
    BaueKataloge();
    QByteArray rest = Quellen->at(QuellIndex);
    if (rest.isEmpty())
        return;
    // The ";" comes off so that the chooser can find the entry in the catalogue, and goes back on
    // afterwards: ";abc*" is looked up as "abc*" among the hierarchies.
    const bool ohne = rest.startsWith(';');
    if (ohne)
        rest.remove(0, 1);
    const QByteArrayList &katalog = rest.endsWith('*') ? Hierarchiekatalog.texts : Gruppenkatalog;
    if (!WaehleTessaroGruppe(rest, katalog))
        return;
    (*Quellen)[QuellIndex] = ohne ? ';' + rest : rest;
    ZeigeQuellen(-1);
}

void TDlgConfig::butDel2Click()
{
    Quellen->removeAt(QuellIndex);
    // With no row selected, Edit, Löschen and Extras are disabled, so no handler runs with a stale
    // QuellIndex.
    ZeigeQuellen(-1);
}

void TDlgConfig::butExtra2Click()
{
    const QByteArray &eintrag = Quellen->at(QuellIndex);
    if (eintrag.isEmpty())
        return;
    const bool hierarchie = eintrag.endsWith('*');
    mnuG2H->setVisible(!hierarchie);
    mnuHShow->setVisible(hierarchie);
    mnuH2G->setVisible(hierarchie);
    // Keeps tauscheQuelle's neighbour in range: of three entries, row 2 cannot go down and row 0
    // cannot go up.
    mnuRunter->setEnabled(QuellIndex < Quellen->size() - 1);
    mnuHoch->setEnabled(QuellIndex > 0);
    ZeigeMenue(popExtras, butExtra2);
}

void TDlgConfig::mnuHochClick()
{
    tauscheQuelle(QuellIndex - 1);
}

void TDlgConfig::mnuRunterClick()
{
    tauscheQuelle(QuellIndex + 1);
}

// Swaps the selected entry with its neighbour row and selects it there.
void TDlgConfig::tauscheQuelle(int nachbar)
{
    Quellen->swapItemsAt(QuellIndex, nachbar);
    ZeigeQuellen(nachbar);
}
