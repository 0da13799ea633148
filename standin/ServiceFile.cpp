/*
 * Writes and removes the file through which the session bus starts the server. Installing and
 * removing both take the path from serviceFilePath, so they act on the same file.
 */
#include "ServiceFile.h"

#include "AtomicFile.h"
#include "StandinError.h"
#include "XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString serviceFilePath()
{
    return xdgDataHome() + QStringLiteral("/dbus-1/services/Tessaro.App.service");
}

QByteArray quoteExecArgument(const QString &argument)
{
    if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r')))
        fail(QStringLiteral("Ein Pfad mit Zeilenumbruch kann nicht in die Dienstdatei: %1").arg(argument));
    QByteArray quoted = QFile::encodeName(argument);
    quoted.replace('\'', "'\\''");
    // The service file is a key file that reads "\\" as one backslash (and
    // refuses an unknown escape such as "\'").
    quoted = '\'' + quoted + '\'';
    // Comes last, so that it also doubles the backslashes added for single quotes: it's becomes
    // 'it'\\''s'.
    return quoted.replace('\\', "\\\\");
}

QByteArray serviceFileText(const QString &executable, const QString &storeDir)
{
    return "[D-BUS Service]\n"
           "Name=Tessaro.App\n"
           "Exec="
           + quoteExecArgument(executable) + " serve --store " + quoteExecArgument(storeDir) + '\n';
}

void installServiceFile(const QString &executable, const QString &storeDir)
{
    const QString path = serviceFilePath();
    // The folder must exist first, because the new file is written beside its target and then
    // renamed.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QStringLiteral("Kann den Ordner %1 nicht anlegen").arg(QFileInfo(path).absolutePath()));
    // A relative store path is resolved now, against the installer's working directory, since the
    // bus may start the server in another one.
    writeFileAtomically(path, serviceFileText(executable, QDir(storeDir).absolutePath()));
}

bool uninstallServiceFile()
{
    QFile file(serviceFilePath());
    // Tells "nothing to remove" apart from a removal that failed, which raises an error.
    if (!file.exists())
        return false;
    if (!file.remove())
        fail(QStringLiteral("Kann %1 nicht löschen: %2").arg(file.fileName(), file.errorString()));
    return true;
}
