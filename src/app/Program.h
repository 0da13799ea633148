#pragma once

#include <functional>

class IniFile;

// Reads the configuration and decides the mode: answers Stapelbetrieb; in
// configure mode shows the configuration dialog first.
bool Vorbereiten(IniFile &ini);

// What configure mode shows; installed by the entry point.
void setConfigurationDialog(std::function<void(IniFile &)> zeigeKonfiguration);

// Has a batch run end with one line on standard error that says what it
// copied, for runs that no one watches (no window shows the progress).
void setPassSummaryShown(bool shown);

// One run of the program: the walk with the four callbacks. Answers the
// exit code: 0, or 1 after an error, which is shown in one message box.
int runProgram();
