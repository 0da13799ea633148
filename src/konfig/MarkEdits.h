#pragma once

#include <QByteArray>
#include <QByteArrayList>

class IniFile;

// Removing copy marks of [Groups], so that the next pass copies those
// pairs from their group's lowest number: after a switch of servers, whose
// numbers mean other articles. Written under the installation's lock.
// Each answers how many marks it removed.

qsizetype removeAllMarks(IniFile &ini);
// Every mark of the target (letter case ignored as the file ignores it).
qsizetype removeTargetMarks(IniFile &ini, const QByteArray &target);
// The marks of "target/group" keys.
qsizetype removePairMarks(IniFile &ini, const QByteArrayList &pairs);
