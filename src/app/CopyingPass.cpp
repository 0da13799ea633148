#include "app/CopyingPass.h"

#include "app/MarkKeys.h"
#include "app/PassSummary.h"
#include "app/PassWarnings.h"
#include "app/ProgressDisplay.h"
#include "app/SkippedPairs.h"
#include "app/SourceIndex.h"
#include "client/ArticleCopy.h"
#include "client/GroupAccess.h"
#include "client/WalkState.h"
#include "config/ConfigState.h"
#include "platform/CheckedMath.h"

namespace {
const QByteArray GroupsSection = QByteArrayLiteral("Groups");

ProgressDisplay *display = nullptr;
MarkKeys markKeys;
SkippedPairs skipped;
PassCount copied;
PassWarnings warnings;
SourceIndex sources; // Ziele stays as it is during the walk

ProgressDisplay &status()
{
    Q_ASSERT(display);
    return *display;
}

// The rows of the targets that the current group feeds and whose marks
// can be stored. A pair whose mark cannot be stored is skipped before the
// group is opened, and the pass goes on with the others.
QList<size_t> targetsToServe()
{
    QList<size_t> rows;
    for (const size_t i : sources.targetsFedBy(GruppenName)) {
        if (const auto refusal = markKeys.refusalOf(Ziele[i].name, GruppenName))
            skipped.add(Ziele[i].name, GruppenName, *refusal);
        else
            rows.append(i);
    }
    return rows;
}

// Copies the open group's articles above the pair's mark into the target,
// then stores the group's highest number as the new mark. The mark is
// written only after the last article, so an interrupted pair is copied
// again from its old mark on the next run.
void copyIntoTarget(const QByteArray &target)
{
    const QByteArray key = MarkKeys::keyOf(target, GruppenName);
    const qint32 lowestMark = checkedSub(ArtikelNrMin, 1);
    const qint32 mark = qMax(IniDatei->readNumber(GroupsSection, key, lowestMark), lowestMark);
    const qint32 count = checkedAdd(checkedSub(ArtikelNrMax, mark), 1);
    warnings.noteMark(target, GruppenName, mark, ArtikelNrMax);

    status().StatusText(GruppenName + " => " + target + " (" + QByteArray::number(count) + " P.)");
    status().StatusGruppenPosition(GruppenNr);
    status().StatusArtikelBereich(0, count);
    // A mark of 2147483647 has no next number: that overflow ends the run.
    const qint32 first = checkedAdd(mark, 1);
    for (qint32 n = first; n <= ArtikelNrMax; ++n) {
        status().StatusArtikelPosition(n - mark);
        LadeArtikel(n);
        SpeichereArtikelKopie(target, QByteArray());
        copied.addCopy(target, Artikel);
        if (n == ArtikelNrMax)
            break; // ++n would overflow at 2147483647
    }
    // A new mark waits for the disk; one the file holds already is not
    // written again, and the pair is paced like any other update.
    const QByteArray newMark = QByteArray::number(ArtikelNrMax);
    if (!IniDatei->holds(GroupsSection, key, newMark))
        status().showHeldBackChanges();
    IniDatei->writeNumber(GroupsSection, key, ArtikelNrMax);
}
} // namespace

void setProgressDisplay(ProgressDisplay *progressDisplay)
{
    display = progressDisplay;
}

const SkippedPairs &skippedPairs()
{
    return skipped;
}

const PassCount &passCount()
{
    return copied;
}

const PassWarnings &passWarnings()
{
    return warnings;
}

bool Anfangen()
{
    // A mark that cannot be stored would have its pair copied again on
    // every run: such a run ends before it copies anything.
    IniDatei->ensureWritable();
    markKeys.clear();
    skipped.clear();
    copied.clear();
    sources = SourceIndex(Ziele);
    warnings.start(Ziele);
    status().StatusOeffnen(QStringLiteral("Trovales 1.3"));
    status().StatusGruppenBereich(0, GruppenAnzahl);
    status().StatusGruppenPosition(0);
    return true;
}

bool GruppeBearbeiten()
{
    status().StatusText(GruppenName);
    warnings.noteGroup(GruppenName);
    const QList<size_t> rows = targetsToServe();
    if (rows.isEmpty())
        return true;

    OeffneGruppe();
    for (const size_t row : rows)
        copyIntoTarget(Ziele[row].name);
    return true;
}

void Abschliessen()
{
    status().StatusSchliessen();
    sources = SourceIndex();
    for (Ziel &ziel : Ziele)
        ziel.quellen.reset();
}
