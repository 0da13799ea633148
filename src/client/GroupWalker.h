#pragma once

#include <functional>

class IniFile;

// The four callbacks of a walk; each answers "go on" where it answers.
struct WalkCallbacks
{
    std::function<bool(IniFile &)> vorbereiten; // preparation: true = walk
    std::function<bool()> anfangen;             // start: true = walk the groups
    std::function<bool()> gruppeBearbeiten;     // per group: true = next group
    std::function<void()> abschliessen;         // finish
};

// One whole walk: opens the INI file beside the executable, asks the
// preparation callback, creates the server object and drives the other
// callbacks over every server group, closing a group a callback opened.
// Errors pass to the caller after the server object and then the INI file
// object have been released.
void DurchlaufeGruppen(const WalkCallbacks &callbacks);
