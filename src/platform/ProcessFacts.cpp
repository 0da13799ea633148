/*
 * Keeps one process-wide set of facts and derives paths from the executable's path by searching
 * its bytes. readProcessFacts() only returns what it finds; processFacts() gives it out once
 * setProcessFacts() has stored it.
 */
#include "platform/ProcessFacts.h"

#include "platform/NativePath.h"

#include <climits>

#include <unistd.h>

namespace {
ProcessFacts currentFacts;

// The link's own bytes: decoding them as text would change a name that is
// not valid in the locale's encoding.
QByteArray executableFromProc()
{
    // readlink() cuts a long target without an error; the spare byte lets a length above PATH_MAX
    // reveal that.
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || length > PATH_MAX)
        return QByteArray();
    return QByteArray(buffer, length);
}
} // namespace

ProcessFacts::ProcessFacts(const QString &executable, int arguments)
    : executablePath(nativePath(executable)), argumentCount(arguments)
{
}

ProcessFacts readProcessFacts(int argc)
{
    return ProcessFacts(executableFromProc(), argc > 0 ? argc - 1 : 0);
}

const ProcessFacts &processFacts()
{
    return currentFacts;
}

void setProcessFacts(const ProcessFacts &facts)
{
    currentFacts = facts;
}

QByteArray iniPathFor(const QByteArray &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf('/');
    const qsizetype dot = executablePath.lastIndexOf('.');
    // A dot in a folder's name does not count: "/opt/a.b/prog" has its dot at 6 and last slash at
    // 8, so ".ini" is appended.
    if (dot > slash)
        return executablePath.left(dot) + ".ini";
    return executablePath + ".ini";
}

QByteArray folderOf(const QByteArray &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf('/');
    // No slash (-1) gives "/" as well.
    if (slash <= 0)
        return QByteArrayLiteral("/");
    return executablePath.left(slash);
}
