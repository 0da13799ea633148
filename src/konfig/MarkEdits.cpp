/*
 * Deletes copy marks chosen in one of three ways. The public functions differ only in the keys
 * they pick; removeMarks() does the locking, deleting and counting for them.
 */
#include "konfig/MarkEdits.h"

#include "config/Configuration.h"
#include "config/CopyMarks.h"
#include "ini/IniFile.h"

#include <functional>

namespace {
// Removes the marks under the keys that keysOf() gives, under the lock.
qsizetype removeMarks(IniFile &ini, const std::function<QByteArrayList(const CopyMarks &)> &keysOf)
{
    qsizetype removed = 0;
    writeUnderLock(ini, [&] {
        // The keys are picked inside the locked call, from the same CopyMarks object that then
        // removes them.
        CopyMarks marks(ini);
        removed = marks.remove(keysOf(marks));
    });
    return removed;
}
} // namespace

qsizetype removeAllMarks(IniFile &ini)
{
    return removeMarks(ini, [](const CopyMarks &marks) { return marks.keys(); });
}

qsizetype removeTargetMarks(IniFile &ini, const QByteArray &target)
{
    return removeMarks(ini, [&target](const CopyMarks &marks) { return marks.keysOfTarget(target); });
}

qsizetype removePairMarks(IniFile &ini, const QByteArrayList &pairs)
{
    return removeMarks(ini, [&pairs](const CopyMarks &) { return pairs; });
}
