#pragma once

#include <QString>

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
QString xdgDataHome();

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString xdgConfigHome();
