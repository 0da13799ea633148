/*
 * Builds the German advice that is added to an error message when the news server's bus name has
 * no owner or there is no session bus. notRegisteredHint looks through the service folders in
 * order for the server's service file and puts a note about a missing program before the install
 * commands. serviceFileFolders supplies that order from the XDG environment, and withHint joins
 * message and hint.
 */
#include "bus/ServerHint.h"

#include "ServiceFile.h"
#include "TessaroContract.h"
#include "WholeFileRead.h"
#include "XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString InstallCommands = QStringLiteral(
    "Einen Server als Dienst einrichten, einen von beiden:\n"
    "  tessaro-standin install-service   (der kleine Ersatzserver zum Ausprobieren)\n"
    "  tessaro-nntp install-service      (die Brücke zu einem NNTP-Server wie INN)");

// The first service file of the name, and the program its Exec= runs
// when that program is not there.
QString missingProgramOf(const QStringList &folders)
{
    const QString fileName = QString(TessaroContract::BusName) + QStringLiteral(".service");
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        // A folder without the file is passed over; the first one that has it decides the answer,
        // and later folders are not looked at.
        if (!QFileInfo(path).isFile())
            continue;
        QString program;
        try {
            program = serviceFileProgram(readWholeFile(path));
        } catch (...) {
            return QString(); // an unreadable file: the bus's own report says why
        }
        if (program.isEmpty() || QFileInfo(program).isExecutable())
            return QString();
        // The path fills both places marked %1. The closing line break lets the install commands
        // follow on a line of their own.
        return QStringLiteral("Die Dienstdatei %1 startet %2, das es nicht gibt (ein entferntes Paket?). "
                              "Entfernen Sie die Datei (rm %1).\n")
            .arg(path, program);
    }
    return QString();
}
} // namespace

QString notRegisteredHint(const QString &progId, const QStringList &searchFolders)
{
    if (progId != QString(TessaroContract::BusName))
        return QString();
    return missingProgramOf(searchFolders) + InstallCommands;
}

QString notRegisteredHint(const QString &progId)
{
    return notRegisteredHint(progId, serviceFileFolders());
}

QString noBusHint()
{
    return QStringLiteral(
        "Ein Sitzungsbus kommt mit einer Anmeldung (Konsole, ssh, grafisch) und dem Paket dbus-user-session. "
        "Ohne Anmeldung starten Sie den Befehl mit einem eigenen Bus: dbus-run-session -- BEFEHL. "
        "Für Timer ohne Anmeldung: loginctl enable-linger BENUTZER.");
}

QStringList serviceFileFolders()
{
    QStringList folders{xdgDataHome() + QStringLiteral("/dbus-1/services")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        folders.append(runtime + QStringLiteral("/dbus-1/services"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // An unset and an empty variable are treated alike and get the default of the XDG base
    // directory specification.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty parts are skipped, as they would turn into /dbus-1/services at the root: "/a::/b"
    // gives just the folders below /a and /b.
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/dbus-1/services"));
    return folders;
}

QString withHint(const QString &message, const QString &hint)
{
    return hint.isEmpty() ? message : message + QStringLiteral("\n\n") + hint;
}
