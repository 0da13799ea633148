#pragma once

#include <QByteArray>
#include <QString>

// What the process knows about itself: where its executable lies and how
// many command-line arguments it received (counted before Qt takes out the
// ones it knows, such as -platform).
struct ProcessFacts
{
    ProcessFacts() = default;
    ProcessFacts(const QByteArray &executable, int arguments)
        : executablePath(executable), argumentCount(arguments)
    {
    }
    // A path given as text is taken as its bytes (NativePath.h).
    ProcessFacts(const QString &executable, int arguments);

    // The bytes the system gives, which need not be valid text.
    QByteArray executablePath;
    int argumentCount = 0;
};

// Reads /proc/self/exe; argc as main() received it.
ProcessFacts readProcessFacts(int argc);

const ProcessFacts &processFacts();
void setProcessFacts(const ProcessFacts &facts);

// The executable's path with its extension replaced by ".ini"; the
// extension starts at the last "." after the last "/".
QByteArray iniPathFor(const QByteArray &executablePath);

// The executable's folder, without a trailing "/" (but "/" for the root).
QByteArray folderOf(const QByteArray &executablePath);
