#pragma once

class ProgressDisplay;

// The batch run's callbacks of the group walker.
bool Anfangen();
bool GruppeBearbeiten();
void Abschliessen();

// The window the pass reports to; not owned.
void setProgressDisplay(ProgressDisplay *display);
