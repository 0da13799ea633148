#include "config/HierarchyTools.h"

#include "platform/Text8.h"

#include <QSet>
#include <algorithm>

namespace {

// The hierarchy entry lower-cased (ASCII) and without its ";".
QByteArray ohneAusschluss(const QByteArray &eintrag)
{
    const QByteArray h = asciiLower(eintrag);
    return h.startsWith(';') ? h.mid(1) : h;
}

// g belongs to the hierarchy h ("prefix*") when its first (length of h - 1)
// characters, ASCII lower-cased and followed by "*", equal h. A group shorter
// than the prefix does not belong.
bool gehoertZu(const QByteArray &g, const QByteArray &h)
{
    if (h.isEmpty())
        return false;
    const qsizetype laenge = h.size() - 1;
    if (g.size() < laenge)
        return false;
    return asciiLower(g.left(laenge)) + '*' == h;
}

// The catalogue groups under h except the target, last catalogue row first.
QByteArrayList gruppenUnter(const QByteArray &h, const QByteArray &target,
                            const QByteArrayList &catalogue)
{
    const QByteArray ziel = asciiLower(target);
    QByteArrayList gruppen;
    for (qsizetype i = catalogue.size() - 1; i >= 0; --i) {
        const QByteArray &g = catalogue[i];
        if (gehoertZu(g, h) && asciiLower(g) != ziel)
            gruppen.append(g);
    }
    return gruppen;
}

} // namespace

QString hierarchieAnzeige(const QByteArray &entry, const QByteArray &target,
                          const QByteArrayList &catalogue)
{
    const QByteArray h = ohneAusschluss(entry);
    QByteArray liste;
    for (const QByteArray &g : gruppenUnter(h, target, catalogue))
        liste += "\r\n  " + g;
    return QStringLiteral("Die Hierarchie \"") + QString::fromLocal8Bit(h)
           + QStringLiteral("\" enthält zur Zeit folgende Gruppen:\r\n")
           + QString::fromLocal8Bit(liste);
}

void hierarchieInGruppen(SourceList &sources, qsizetype index, const QByteArray &target,
                         const QByteArrayList &catalogue)
{
    const QByteArray eintrag = sources.takeAt(index);
    const bool ausgeschlossen = eintrag.startsWith(';');
    const QByteArray h = ohneAusschluss(eintrag);

    // The case-insensitive "already in the list" test of every row, kept as
    // a set so that a hierarchy of thousands of groups stays linear. Rows
    // added during the walk count as present for the groups after them.
    QSet<QByteArray> vorhanden;
    for (const QByteArray &quelle : sources)
        vorhanden.insert(caseFoldKey(quelle));

    QByteArrayList neu;
    for (const QByteArray &g : gruppenUnter(h, target, catalogue)) {
        const QByteArray schluessel = caseFoldKey(g);
        if (vorhanden.contains(schluessel) || vorhanden.contains(';' + schluessel))
            continue;
        const QByteArray zeile = ausgeschlossen ? ';' + g : g;
        vorhanden.insert(caseFoldKey(zeile));
        neu.append(zeile);
    }
    // Each group found walking backward goes in at row index, ahead of the
    // ones found before it: together they stand in catalogue order.
    std::reverse(neu.begin(), neu.end());
    sources = sources.first(index) + neu + sources.sliced(index);
}

qsizetype gruppeInHierarchie(SourceList &sources, qsizetype index)
{
    const QByteArray e = sources[index];
    const qsizetype d = e.lastIndexOf('.') + 1;
    if (d == 0)
        return -1;
    const QByteArray vorn = asciiLower(e.left(d));

    // Keeps the new hierarchy entry and every row it does not cover; the
    // entry's new row is the number of rows kept above it.
    SourceList bleibt;
    qsizetype neuerIndex = -1;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (i == index) {
            neuerIndex = bleibt.size();
            bleibt.append(e.left(d) + '*');
        } else if (asciiLower(sources[i].left(d)) != vorn) {
            bleibt.append(sources[i]);
        }
    }
    sources = bleibt;
    return neuerIndex;
}
