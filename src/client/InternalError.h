#pragma once

#include <QString>

// A server unit routine called in the wrong state: a message box captioned
// "Ambrel V1.1 by Kesselbrink", then the process ends at once with exit
// code 1. Nothing more of the caller runs.
[[noreturn]] void internerFehler(const QString &text);
