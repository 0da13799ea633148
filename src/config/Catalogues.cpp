#include "config/Catalogues.h"

#include "client/GroupAccess.h"
#include "config/ConfigState.h"
#include "platform/CheckedMath.h"
#include "platform/Text8.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHash>

namespace {

// A dotted prefix of one group's folded name, hashed as it grows, so that
// a name of many dots costs neither a copy nor a new hash per prefix.
struct Praefix
{
    QByteArrayView gefaltet;
    size_t hash = 0;

    friend bool operator==(const Praefix &a, const Praefix &b)
    {
        return a.hash == b.hash && a.gefaltet == b.gefaltet;
    }
    friend size_t qHash(const Praefix &p, size_t seed = 0) { return p.hash ^ seed; }
};

// A row of the catalogue before it is spelled out: the group it was first
// met in, the prefix's length in bytes, how many groups have it.
struct Zeile
{
    qsizetype gruppe;
    qsizetype laenge;
    qint32 anzahl;
};

// Counts every dotted prefix of the groups as a pattern "prefix*". Patterns
// that differ only in letter case (under the locale) are one row, spelled as
// first met; rows stand in the order of their first occurrence. Folding
// keeps every "." (and makes none), so the folded prefix up to the n-th dot
// is the folded name up to its n-th dot; the names are folded once.
QList<Zeile> zaehleHierarchien(const QByteArrayList &gruppen, const QByteArrayList &gefaltet)
{
    QList<Zeile> zeilen;
    QHash<Praefix, qsizetype> zeileVon;
    for (qsizetype i = 0; i < gruppen.size(); ++i) {
        const QByteArray &g = gruppen[i];
        const QByteArray &f = gefaltet[i];
        size_t hash = 0;
        qsizetype gehasht = 0;
        qsizetype punktInF = -1;
        for (qsizetype j = 0; j < g.size(); ++j) {
            if (g[j] != '.')
                continue;
            punktInF = f.indexOf('.', punktInF + 1);
            for (; gehasht <= punktInF; ++gehasht)
                hash = hash * 1099511628211u + static_cast<unsigned char>(f[gehasht]);
            const Praefix praefix{QByteArrayView(f).first(punktInF + 1), hash};
            const auto gefunden = zeileVon.constFind(praefix);
            if (gefunden == zeileVon.cend()) {
                zeileVon.insert(praefix, zeilen.size());
                zeilen.append(Zeile{i, j + 1, 1});
            } else {
                qint32 &anzahl = zeilen[*gefunden].anzahl;
                anzahl = checkedAdd(anzahl, 1);
            }
        }
    }
    return zeilen;
}

// A pattern that covers a single group offers nothing a group entry would
// not; only the rows that stay are spelled out.
CountedList ohneEinzelne(const QList<Zeile> &zeilen, const QByteArrayList &gruppen)
{
    CountedList bleibt;
    for (const Zeile &zeile : zeilen) {
        if (zeile.anzahl != 1) {
            bleibt.texts.append(gruppen[zeile.gruppe].left(zeile.laenge) + '*');
            bleibt.counts.append(zeile.anzahl);
        }
    }
    return bleibt;
}

CountedList hierarchienVon(const QByteArrayList &gruppen)
{
    QByteArrayList gefaltet;
    gefaltet.reserve(gruppen.size());
    for (const QByteArray &g : gruppen)
        gefaltet.append(caseFoldKey(g));
    return ohneEinzelne(zaehleHierarchien(gruppen, gefaltet), gruppen);
}

// Fetching the names of a large server takes seconds in which the dialog
// cannot answer; the cursor says so until the build ends, however it ends.
class WaitCursor
{
public:
    WaitCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_shown;
};

KatalogAnzeige anzeige;

// The display is told the end on every way out of the building.
class AnzeigeEnde
{
public:
    AnzeigeEnde() = default;
    ~AnzeigeEnde()
    {
        if (anzeige.ende)
            anzeige.ende();
    }
    AnzeigeEnde(const AnzeigeEnde &) = delete;
    AnzeigeEnde &operator=(const AnzeigeEnde &) = delete;
};

} // namespace

void setKatalogAnzeige(KatalogAnzeige neu)
{
    anzeige = std::move(neu);
}

// Built aside and taken over whole: a fetch that fails part of the way
// leaves both catalogues empty and not built, so that the next handler asks
// the server again instead of working on the groups fetched so far.
void BaueKataloge()
{
    if (KatalogeGebaut)
        return;
    const WaitCursor waitCursor;
    const AnzeigeEnde anzeigeEnde;
    Gruppenkatalog.clear();
    Hierarchiekatalog.clear();
    QByteArrayList gruppen;
    HoleGruppenliste(gruppen, anzeige.fortschritt);
    CountedList hierarchien = hierarchienVon(gruppen);
    Gruppenkatalog = std::move(gruppen);
    Hierarchiekatalog = std::move(hierarchien);
    KatalogeGebaut = true;
}
