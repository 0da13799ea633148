#pragma once

#include "ini/IniKey.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <functional>
#include <optional>

class IniFile;

// Why the mark of a pair cannot be stored under a key of its own: the
// file refuses the key (line breaks, NUL, "=", blanks at an end), or takes
// it for the key of another pair of the pass (the same letters in another
// case, or a "/" in a name that moves the split between target and group).
struct MarkKeyRefusal
{
    IniRefusal fault = IniRefusal::None; // None: the key is the other pair's
    QByteArray otherTarget;
    QByteArray otherGroup;
};

// The copy marks in [Groups]: for each pair of a target and a source group
// the highest article number of the group that a pass has dealt with for
// the target, under the key of the target as configured, "/", and the
// group as the server reports it. Only a pass stores marks, and only an
// explicit request removes them. A pair is checked before anything is
// copied for it, so that no run copies articles it cannot mark.
class CopyMarks
{
public:
    explicit CopyMarks(IniFile &ini) : m_ini(ini) {}

    static IniKey keyOf(const QByteArray &target, const QByteArray &group);

    // None when the pair's key is its own; the first pair with a key wins it.
    std::optional<MarkKeyRefusal> refusalOf(const QByteArray &target, const QByteArray &group);

    // The mark as stored; none when the file holds none that reads as a number.
    std::optional<qint32> storedMark(const IniKey &key) const;

    // The number after which a pass copies the pair: its stored mark, but
    // never less than the group's lowest number less one, so that a pair
    // without a mark starts at the group's first article.
    qint32 startMark(const IniKey &key, qint32 lowestNumber) const;

    // Stores the mark and answers whether the file changed: a mark the file
    // holds already is not written again. beforeChange runs just before a
    // write that changes the file, which may wait for the disk.
    bool store(const IniKey &key, qint32 mark, const std::function<void()> &beforeChange = {});

    // The keys of every mark, spelled as in the file, in file order.
    QByteArrayList keys() const;
    // Those of the target's marks (letter case ignored as the file ignores it).
    QByteArrayList keysOfTarget(const QByteArray &target) const;

    // Rewrites [Groups] without the marks that the file finds under these
    // keys, in one write; answers how many it removed.
    qsizetype remove(const QByteArrayList &keys);

private:
    struct Pair
    {
        QByteArray target;
        QByteArray group;
    };

    IniFile &m_ini;
    IniKeySet m_pairKeys; // of the pairs checked, numbered as m_pairs
    QList<Pair> m_pairs;
};
