#include "app/CopyingPass.h"

#include "app/ProgressDisplay.h"
#include "client/CallsInFlight.h"
#include "client/GroupAccess.h"
#include "client/WalkState.h"
#include "config/ConfigState.h"
#include "platform/CheckedMath.h"

#include <limits>
#include <memory>

namespace {
ProgressDisplay *display = nullptr;
std::unique_ptr<CopyingPass> lastPass;
} // namespace

// The rows of the targets that the current group feeds and whose marks
// can be stored. A pair whose mark cannot be stored is skipped before the
// group is opened, and the pass goes on with the others.
QList<size_t> CopyingPass::targetsToServe()
{
    QList<size_t> rows;
    for (const size_t i : m_sources.targetsFedBy(GruppenName)) {
        if (const auto refusal = m_marks.refusalOf(Ziele[i].name, GruppenName))
            m_skipped.add(Ziele[i].name, GruppenName, *refusal);
        else
            rows.append(i);
    }
    return rows;
}

// Copies the open group's articles above the pair's mark into the target,
// then stores the group's highest number as the new mark. The mark is
// written only after the last article has been stored, so an interrupted
// pair is copied again from its old mark on the next run.
void CopyingPass::copyIntoTarget(const QByteArray &target)
{
    const IniKey key = CopyMarks::keyOf(target, GruppenName);
    const qint32 mark = m_marks.startMark(key, ArtikelNrMin);
    const qint32 count = checkedAdd(checkedSub(ArtikelNrMax, mark), 1);
    m_warnings.noteMark(target, GruppenName, mark, ArtikelNrMax);

    m_display.StatusText(GruppenName + " => " + target + " (" + QByteArray::number(count) + " P.)");
    m_display.StatusGruppenPosition(GruppenNr);
    m_display.StatusArtikelBereich(0, count);
    copyArticles(target, mark);
    // A new mark waits for the disk; one the file holds already is not
    // written again, and the pair is paced like any other update.
    m_marks.store(key, ArtikelNrMax, [this] { m_display.showHeldBackChanges(); });
}

// Every article above the mark, in ascending order, each loaded and
// stored once, as LadeArtikel and SpeichereArtikelKopie with an empty ID
// prefix would, but with the texts as values, so that several loads and
// imports can be under way; returns when the server has answered every
// import. The article bar stands at the article being stored, never at
// one only loaded ahead.
void CopyingPass::copyArticles(const QByteArray &target, qint32 mark)
{
    // A mark of 2147483647 has no next number, and a group that reached it
    // takes no more articles: nothing is left to copy.
    if (mark == std::numeric_limits<qint32>::max())
        return;
    const qint32 first = mark + 1;
    ArticleLoadsAhead loads(*Server, GruppenHandle, first, ArtikelNrMax);
    ImportsUnderWay imports(*Server);
    for (qint32 n = first; n <= ArtikelNrMax; ++n) {
        m_display.StatusArtikelPosition(n - mark);
        QByteArray text;
        try {
            text = loads.take(n);
        } catch (...) {
            // The imports before this load come first: the earliest failure
            // ends the run, as if each call had waited for its answer.
            imports.settle();
            throw;
        }
        imports.send(text, target);
        m_copied.addCopy(target, text);
        if (n == ArtikelNrMax)
            break; // ++n would overflow at 2147483647
    }
    imports.settle();
}

bool CopyingPass::Anfangen()
{
    // A mark that cannot be stored would have its pair copied again on
    // every run: such a run ends before it copies anything.
    IniDatei->ensureWritable();
    m_sources = SourceIndex(Ziele);
    m_warnings.start(Ziele);
    m_display.StatusOeffnen(QStringLiteral("Trovales " TROVALE_VERSION));
    m_display.StatusGruppenBereich(0, GruppenAnzahl);
    m_display.StatusGruppenPosition(0);
    return true;
}

bool CopyingPass::GruppeBearbeiten()
{
    m_display.StatusText(GruppenName);
    m_warnings.noteGroup(GruppenName);
    const QList<size_t> rows = targetsToServe();
    if (rows.isEmpty())
        return true;

    OeffneGruppe();
    for (const size_t row : rows)
        copyIntoTarget(Ziele[row].name);
    return true;
}

void CopyingPass::Abschliessen()
{
    m_display.StatusSchliessen();
    m_sources = SourceIndex();
    for (Ziel &ziel : Ziele)
        ziel.quellen.reset();
}

void setProgressDisplay(ProgressDisplay *progressDisplay)
{
    display = progressDisplay;
}

const SkippedPairs &skippedPairs()
{
    static const SkippedPairs none;
    return lastPass ? lastPass->skippedPairs() : none;
}

const PassCount &passCount()
{
    static const PassCount none;
    return lastPass ? lastPass->passCount() : none;
}

const PassWarnings &passWarnings()
{
    static const PassWarnings none;
    return lastPass ? lastPass->passWarnings() : none;
}

bool Anfangen()
{
    Q_ASSERT(display);
    lastPass = std::make_unique<CopyingPass>(*display, *IniDatei);
    return lastPass->Anfangen();
}

bool GruppeBearbeiten()
{
    return lastPass->GruppeBearbeiten();
}

void Abschliessen()
{
    lastPass->Abschliessen();
}
