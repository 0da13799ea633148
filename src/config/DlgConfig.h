#pragma once

class IniFile;

// Shows the configuration dialog modally; on OK writes the target table
// into [Settings] of the given INI file.
void ZeigeKonfiguration(IniFile &ini);
