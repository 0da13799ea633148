#pragma once

#include <QString>

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
QString xdgDataHome();

// Where the store lies when no --store is given.
QString defaultStoreDir();
