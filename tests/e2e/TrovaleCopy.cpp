/*
 * Sets up a folder with a copied executable and its INI file, runs that copy, and lets the INI
 * file be read and rewritten between runs.
 */
#include "TrovaleCopy.h"

#include <QDir>
#include <QFile>

TrovaleCopy::TrovaleCopy(const QString &buildBinDir, const QString &dir, const QByteArray &ini)
    : m_dir(dir)
{
    QDir().mkpath(m_dir);
    const QString source = buildBinDir + QStringLiteral("/trovale");
    // QFile::copy() does not overwrite, so a folder that already holds a copy raises the error as
    // well.
    if (!QFile::copy(source, executable()))
        throw HarnessError(QStringLiteral("cannot copy %1 to %2").arg(source, m_dir));
    writeIni(ini);
}

QString TrovaleCopy::executable() const
{
    return m_dir + QStringLiteral("/trovale");
}

QString TrovaleCopy::iniPath() const
{
    return m_dir + QStringLiteral("/trovale.ini");
}

ProcessResult TrovaleCopy::run(const QStringList &arguments, const ProcessOptions &options) const
{
    ProcessOptions inFolder = options;
    // Only an unset working directory is filled in; a caller's own choice stays.
    if (inFolder.workingDirectory.isEmpty())
        inFolder.workingDirectory = m_dir;
    return runProcess(executable(), arguments, inFolder);
}

QByteArray TrovaleCopy::readIni() const
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TrovaleCopy::writeIni(const QByteArray &ini) const
{
    QFile file(iniPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
        throw HarnessError(QStringLiteral("cannot write %1").arg(iniPath()));
}
