#pragma once

#include "app/PassSummary.h"
#include "app/PassWarnings.h"
#include "app/SkippedPairs.h"
#include "app/SourceIndex.h"
#include "config/CopyMarks.h"

#include <QByteArray>
#include <QList>

class IniFile;
class ProgressDisplay;

// One batch pass over the walker's groups: what it needs from its start to
// its end (the targets each group feeds, the keys of the marks it writes,
// what it copied and skipped). Each pair's articles are loaded ahead and
// stored without waiting for each answer; its mark is written only once
// every import of the pair has been answered.
class CopyingPass
{
public:
    CopyingPass(ProgressDisplay &display, IniFile &ini) : m_display(display), m_marks(ini) {}

    bool Anfangen();
    bool GruppeBearbeiten();
    void Abschliessen();

    const SkippedPairs &skippedPairs() const { return m_skipped; }
    const PassCount &passCount() const { return m_copied; }
    const PassWarnings &passWarnings() const { return m_warnings; }

private:
    QList<size_t> targetsToServe();
    void copyIntoTarget(const QByteArray &target);
    void copyArticles(const QByteArray &target, qint32 mark);

    ProgressDisplay &m_display;
    CopyMarks m_marks;
    SkippedPairs m_skipped;
    PassCount m_copied;
    PassWarnings m_warnings;
    SourceIndex m_sources; // Ziele stays as it is during the walk
};

// The batch run's callbacks of the group walker: Anfangen starts a new pass
// on the display set last.
bool Anfangen();
bool GruppeBearbeiten();
void Abschliessen();

// The window the pass reports to; not owned.
void setProgressDisplay(ProgressDisplay *display);

// The pairs that the last pass skipped because their marks could not be
// stored.
const SkippedPairs &skippedPairs();

// The articles and targets of the last pass.
const PassCount &passCount();

// What the last pass noticed that would leave articles away unnamed.
const PassWarnings &passWarnings();
