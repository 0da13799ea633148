#pragma once

class PassCount;
class PassWarnings;
class ProgressDisplay;
class SkippedPairs;

// The batch run's callbacks of the group walker.
bool Anfangen();
bool GruppeBearbeiten();
void Abschliessen();

// The window the pass reports to; not owned.
void setProgressDisplay(ProgressDisplay *display);

// The pairs that the last pass skipped because their marks could not be
// stored; Anfangen empties the list.
const SkippedPairs &skippedPairs();

// The articles and targets of the last pass; Anfangen starts it afresh.
const PassCount &passCount();

// What the last pass noticed that would leave articles away unnamed;
// Anfangen starts it afresh.
const PassWarnings &passWarnings();
