#include "platform/ProcessFacts.h"

#include <QFile>

namespace {
ProcessFacts currentFacts;
}

ProcessFacts readProcessFacts(int argc)
{
    ProcessFacts facts;
    facts.executablePath = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    facts.argumentCount = argc > 0 ? argc - 1 : 0;
    return facts;
}

const ProcessFacts &processFacts()
{
    return currentFacts;
}

void setProcessFacts(const ProcessFacts &facts)
{
    currentFacts = facts;
}

QString iniPathFor(const QString &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    const qsizetype dot = executablePath.lastIndexOf(u'.');
    if (dot > slash)
        return executablePath.left(dot) + QStringLiteral(".ini");
    return executablePath + QStringLiteral(".ini");
}

QString folderOf(const QString &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    if (slash <= 0)
        return QStringLiteral("/");
    return executablePath.left(slash);
}
