#include "app/CopyingPass.h"

#include "app/GruppePasst.h"
#include "app/MarkKeys.h"
#include "app/ProgressDisplay.h"
#include "config/ConfigState.h"
#include "platform/CheckedMath.h"
#include "server/GroupAccess.h"
#include "server/GroupState.h"

namespace {
const QByteArray GroupsSection = QByteArrayLiteral("Groups");

ProgressDisplay *display = nullptr;
MarkKeys markKeys;

ProgressDisplay &status()
{
    Q_ASSERT(display);
    return *display;
}

bool feedsAnyTarget()
{
    for (size_t i = 0; i < Ziele.size(); ++i) {
        if (GruppePasst(GruppenName, qsizetype(i)))
            return true;
    }
    return false;
}

// Copies the open group's articles above the pair's mark into the target,
// then stores the group's highest number as the new mark. The mark is
// written only after the last article, so an interrupted pair is copied
// again from its old mark on the next run.
void copyIntoTarget(const QByteArray &target)
{
    const QByteArray key = markKeys.keyFor(target, GruppenName, *IniDatei);
    const qint32 lowestMark = checkedSub(ArtikelNrMin, 1);
    const qint32 mark = qMax(IniDatei->readNumber(GroupsSection, key, lowestMark), lowestMark);
    const qint32 count = checkedAdd(checkedSub(ArtikelNrMax, mark), 1);

    status().StatusText(GruppenName + " => " + target + " (" + QByteArray::number(count) + " P.)");
    status().StatusGruppenPosition(GruppenNr);
    status().StatusArtikelBereich(0, count);
    // A mark of 2147483647 has no next number: that overflow ends the run.
    const qint32 first = checkedAdd(mark, 1);
    for (qint32 n = first; n <= ArtikelNrMax; ++n) {
        status().StatusArtikelPosition(n - mark);
        LadeArtikel(n);
        SpeichereArtikelKopie(target, QByteArray());
        if (n == ArtikelNrMax)
            break; // ++n would overflow at 2147483647
    }
    // The mark waits for the disk.
    status().showHeldBackChanges();
    IniDatei->writeNumber(GroupsSection, key, ArtikelNrMax);
}
} // namespace

void setProgressDisplay(ProgressDisplay *progressDisplay)
{
    display = progressDisplay;
}

bool Anfangen()
{
    markKeys.clear();
    status().StatusOeffnen(QStringLiteral("Trovales 1.3"));
    status().StatusGruppenBereich(0, GruppenAnzahl);
    status().StatusGruppenPosition(0);
    return true;
}

bool GruppeBearbeiten()
{
    status().StatusText(GruppenName);
    if (!feedsAnyTarget())
        return true;

    OeffneGruppe();
    for (size_t i = 0; i < Ziele.size(); ++i) {
        if (GruppePasst(GruppenName, qsizetype(i)))
            copyIntoTarget(Ziele[i].name);
    }
    return true;
}

void Abschliessen()
{
    status().StatusSchliessen();
    for (Ziel &ziel : Ziele)
        ziel.quellen.reset();
}
