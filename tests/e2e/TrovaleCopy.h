#pragma once

#include "ProcessRun.h"

#include <QByteArray>
#include <QString>

// A copy of the trovale executable in a folder of its own, beside the INI
// file a test gives it (trovale.ini), so that each test has its own
// configuration, marks and shortcut.
class TrovaleCopy
{
public:
    // Copies the executable from buildBinDir into dir and writes the INI
    // file; raises HarnessError when that fails.
    TrovaleCopy(const QString &buildBinDir, const QString &dir, const QByteArray &ini);

    const QString &dir() const { return m_dir; }
    QString executable() const;
    QString iniPath() const;

    ProcessResult run(const QStringList &arguments, const ProcessOptions &options) const;
    // The INI file's bytes as they are now (empty when it is missing).
    QByteArray readIni() const;
    void writeIni(const QByteArray &ini) const;

private:
    QString m_dir;
};
