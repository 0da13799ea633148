#pragma once

#include <QByteArray>

// Group names as a news server shows them: 100 top hierarchies of 50
// subhierarchies each (5,100 prefixes), some top names in capitals, so
// that the catalogue's case rule has rows to merge.
inline QByteArray benchGroupName(long i)
{
    const long top = i % 100;
    const long sub = (i / 100) % 50;
    const char first = i % 7 == 0 ? 'H' : 'h';
    return first + QByteArray::number(qint64(top)) + ".t" + QByteArray::number(qint64(sub)) + ".g"
           + QByteArray::number(qint64(i));
}
