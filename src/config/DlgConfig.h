#pragma once

class IniFile;

// Shows the configuration dialog modally; OK writes the target table into
// [Settings] of the given INI file before the dialog closes.
void ZeigeKonfiguration(IniFile &ini);
