#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The program's texts are 8-bit strings in the locale's encoding (UTF-8
// here). These helpers give the two kinds of case handling it uses.

// Maps only the ASCII capitals A to Z onto a to z; every other byte stays.
QByteArray asciiLower(const QByteArray &text);

// Removes every byte with a code of 32 or less at both ends.
QByteArray trimControls(const QByteArray &text);

// First row equal to text when letter case is ignored under the user's
// locale (non-ASCII letters fold too: "Ä" equals "ä"); -1 when none.
qsizetype indexOfIgnoringCase(const QByteArrayList &list, const QByteArray &text);

// The same comparison for two texts.
bool equalIgnoringCase(const QByteArray &a, const QByteArray &b);

// The key under which equalIgnoringCase() texts are equal, for hashing.
QString caseFoldKey(const QByteArray &text);
