#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

// The program's texts are 8-bit strings in the locale's encoding (UTF-8
// here). These helpers give the two kinds of case handling it uses.

// Maps only the ASCII capitals A to Z onto a to z; every other byte stays.
QByteArray asciiLower(const QByteArray &text);

// The length of the UTF-8 sequence that a byte can start; 0 for a byte
// that starts none.
qsizetype utf8SequenceLength(unsigned char lead);

// Removes every byte with a code of 32 or less at both ends.
QByteArray trimControls(const QByteArray &text);

// The key under which texts that differ only in letter case are equal, for
// comparing and hashing; the INI file finds its section and key names by
// it too. Characters fold by Unicode (non-ASCII letters too: "Ä" equals
// "ä"); a byte that is no part of a valid UTF-8 character stays as it is,
// so texts that differ in such bytes never share a key, and a text with
// one never shares a key with valid UTF-8. Every "." and ";" stays where
// it was and none is added, so the key of a text's part up to a "." is
// the key's part up to that ".".
QByteArray caseFoldKey(QByteArrayView text);
