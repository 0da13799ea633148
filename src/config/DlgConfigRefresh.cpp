/*
 * Rebuilds both list widgets from Ziele and derives ZielIndex, QuellIndex, Quellen and the
 * buttons' enabled state from the rows selected in them. Control runs one way: ZeigeZiele fills
 * the targets, ZielGewaehlt reads the selection back, ZeigeQuellen fills the sources and
 * QuelleGewaehlt ends the chain. Code that edits the data must enter this chain afterwards, or the
 * indexes and Quellen go stale.
 */
#include "config/TDlgConfig.h"

#include "config/Configuration.h"

#include <QListWidget>
#include <QScopedValueRollback>
#include <QToolButton>

namespace {
// Selects the row, or clears the selection for -1.
void selectRow(QListWidget *list, int row)
{
    if (row >= 0) {
        list->setCurrentRow(row);
    } else {
        list->clearSelection();
        list->setCurrentItem(nullptr);
    }
}

// The pointer is borrowed from the target's unique_ptr. It survives growth of Ziele, but not the
// erasing of its target.
SourceList *sourcesOf(const QListWidgetItem *item)
{
    return static_cast<SourceList *>(item->data(Qt::UserRole).value<void *>());
}
} // namespace

int TDlgConfig::selectedRow(const QListWidget *list)
{
    // Asks for the selection, not the current row, since the focus frame can stand on an
    // unselected row.
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TDlgConfig::ZeigeZiele()
{
    ZeigeZiele(selectedRow(lb));
}

void TDlgConfig::ZeigeZiele(int auswahl)
{
    ZielIndex = auswahl;
    {
        // clear() and selectRow() change the selection; the flag keeps lbClick from running on a
        // half-filled list.
        const QScopedValueRollback<bool> guard(m_fuelltListen, true);
        lb->clear();
        for (const Ziel &ziel : Ziele) {
            auto *item = new QListWidgetItem(QString::fromLocal8Bit(ziel.name), lb);
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(ziel.quellen.get())));
        }
        if (ZielIndex >= 0 && ZielIndex < lb->count())
            selectRow(lb, ZielIndex);
    }
    ZielGewaehlt();
    ZeigeQuellen();
}

void TDlgConfig::ZielGewaehlt()
{
    ZielIndex = selectedRow(lb);
    Quellen = ZielIndex >= 0 ? Ziele[size_t(ZielIndex)].quellen.get() : nullptr;
    butNeu->setEnabled(true);
    butEdit->setEnabled(ZielIndex >= 0);
    butDel->setEnabled(ZielIndex >= 0);
}

void TDlgConfig::ZeigeQuellen()
{
    ZeigeQuellen(selectedRow(lb2));
}

void TDlgConfig::ZeigeQuellen(int auswahl)
{
    const int ziel = selectedRow(lb);
    lb2->setEnabled(ziel >= 0);
    {
        const QScopedValueRollback<bool> guard(m_fuelltListen, true);
        lb2->clear();
        if (ziel >= 0) {
            const SourceList &quellen = *sourcesOf(lb->item(ziel));
            for (const QByteArray &entry : quellen)
                lb2->addItem(sourceDisplayText(entry));
            if (auswahl >= 0 && auswahl < lb2->count())
                selectRow(lb2, auswahl);
        }
    }
    QuelleGewaehlt();
}

void TDlgConfig::QuelleGewaehlt()
{
    QuellIndex = selectedRow(lb2);
    butNeu2->setEnabled(ZielIndex >= 0);
    butEdit2->setEnabled(ZielIndex >= 0 && QuellIndex >= 0);
    butDel2->setEnabled(ZielIndex >= 0 && QuellIndex >= 0);
    butExtra2->setEnabled(ZielIndex >= 0 && QuellIndex >= 0);
}

void TDlgConfig::lbClick()
{
    ZielGewaehlt();
    // The source row number carries over to the new target: row 2 stays selected if that target
    // has three sources, with two nothing is selected.
    ZeigeQuellen();
}

void TDlgConfig::lb2Click()
{
    QuelleGewaehlt();
}

const QByteArray &TDlgConfig::zielName() const
{
    return Ziele[size_t(ZielIndex)].name;
}
