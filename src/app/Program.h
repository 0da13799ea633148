#pragma once

#include <functional>

class IniFile;

// Reads the configuration and decides the mode: answers Stapelbetrieb; in
// configure mode shows the configuration dialog first.
bool Vorbereiten(IniFile &ini);

// What configure mode shows; installed by the entry point.
void setConfigurationDialog(std::function<void(IniFile &)> zeigeKonfiguration);

// One run of the program: the walk with the four callbacks. Answers the
// exit code: 0, or 1 after an error, which is shown in one message box.
int runProgram();
