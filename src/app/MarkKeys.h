#pragma once

#include "platform/IniFile.h"

#include <QByteArray>
#include <QHash>

#include <optional>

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

// The keys of the copy marks in [Groups] during one pass: the target, "/",
// the group as the server reports it. A pair is checked before anything
// is copied for it, so that no run copies articles it cannot mark.
class MarkKeys
{
public:
    void clear() { m_pairsByKey.clear(); }

    static QByteArray keyOf(const QByteArray &target, const QByteArray &group) { return target + '/' + group; }

    // The number after which a pass copies the pair: its stored mark, but
    // never less than the group's lowest number less one, so that a pair
    // without a mark starts at the group's first article.
    static qint32 startMark(const IniFile &ini, const QByteArray &key, qint32 lowestNumber);

    // None when the pair's key is its own; the first pair with a key wins it.
    std::optional<MarkKeyRefusal> refusalOf(const QByteArray &target, const QByteArray &group);

private:
    struct Pair
    {
        QByteArray target;
        QByteArray group;
    };
    QHash<QByteArray, Pair> m_pairsByKey; // by the key's folded form
};
