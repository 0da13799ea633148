#pragma once

#include <QByteArray>
#include <QHash>

class IniFile;

// The keys of the copy marks in [Groups] during one pass: the target, "/",
// the group as the server reports it. A pair whose key the file would not
// give back as that pair's own raises the file's write error before
// anything is copied for it, so that no run copies articles it cannot
// mark: a key the file refuses (line breaks, NUL, "=", blanks at an end),
// and a key that the file takes for the key of another pair of the pass
// (the same letters in another case, or a "/" in a name that moves the
// split between target and group).
class MarkKeys
{
public:
    void clear() { m_pairsByKey.clear(); }
    QByteArray keyFor(const QByteArray &target, const QByteArray &group, const IniFile &ini);

private:
    struct Pair
    {
        QByteArray target;
        QByteArray group;
    };
    QHash<QByteArray, Pair> m_pairsByKey; // by the key's folded form
};
