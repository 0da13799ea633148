#include "config/Catalogues.h"

#include "config/ConfigState.h"
#include "platform/CheckedMath.h"
#include "platform/Text8.h"
#include "server/GroupAccess.h"

#include <QHash>

namespace {

// Counts every dotted prefix of the groups as a pattern "prefix*". Patterns
// that differ only in letter case (under the locale) are one row, spelled as
// first met; rows stand in the order of their first occurrence. The hash of
// case-folded patterns keeps large catalogues linear.
CountedList zaehleHierarchien(const QByteArrayList &gruppen)
{
    CountedList muster;
    QHash<QString, qsizetype> zeileVon;
    for (const QByteArray &g : gruppen) {
        for (qsizetype j = 0; j < g.size(); ++j) {
            if (g[j] != '.')
                continue;
            const QByteArray p = g.left(j + 1) + '*';
            const QString schluessel = caseFoldKey(p);
            const auto gefunden = zeileVon.constFind(schluessel);
            if (gefunden == zeileVon.cend()) {
                zeileVon.insert(schluessel, muster.texts.size());
                muster.texts.append(p);
                muster.counts.append(1);
            } else {
                qint32 &anzahl = muster.counts[*gefunden];
                anzahl = checkedAdd(anzahl, 1);
            }
        }
    }
    return muster;
}

// A pattern that covers a single group offers nothing a group entry would not.
CountedList ohneEinzelne(const CountedList &muster)
{
    CountedList bleibt;
    for (qsizetype i = 0; i < muster.texts.size(); ++i) {
        if (muster.counts[i] != 1) {
            bleibt.texts.append(muster.texts[i]);
            bleibt.counts.append(muster.counts[i]);
        }
    }
    return bleibt;
}

} // namespace

void BaueKataloge()
{
    if (KatalogeGebaut)
        return;
    // Set first: a failure below must not make every later handler ask the
    // server again; the chooser then offers what was fetched so far.
    KatalogeGebaut = true;
    HoleGruppenliste(Gruppenkatalog);
    Hierarchiekatalog = ohneEinzelne(zaehleHierarchien(Gruppenkatalog));
}
