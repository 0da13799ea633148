#pragma once

#include <QString>

// What the process knows about itself: where its executable lies and how
// many command-line arguments it received (counted before Qt takes out the
// ones it knows, such as -platform).
struct ProcessFacts
{
    QString executablePath;
    int argumentCount = 0;
};

// Reads /proc/self/exe; argc as main() received it.
ProcessFacts readProcessFacts(int argc);

const ProcessFacts &processFacts();
void setProcessFacts(const ProcessFacts &facts);

// The executable's path with its extension replaced by ".ini"; the
// extension starts at the last "." after the last "/".
QString iniPathFor(const QString &executablePath);

// The executable's folder, without a trailing "/" (but "/" for the root).
QString folderOf(const QString &executablePath);
