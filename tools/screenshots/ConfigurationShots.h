#pragma once

class IniFile;

// The configuration dialog as configure mode shows it, with the first
// target and its second source selected: konfiguration.png, the same with
// the Extras menu open (konfiguration-extras.png), and the group chooser
// that Edit opens over the target (gruppenauswahl.png). Nothing is saved.
void shootConfiguration(IniFile &ini);
