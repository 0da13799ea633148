/*
 * Runs one command on a Trovale folder from the command line, without a window. main() answers
 * --help and --version, takes off a leading --ordner and hands the rest to runCommand(), which
 * checks the folder, sets up the IniFile and picks the function for the command. Only pruefen and
 * marken-ueber go through plan() and so need the server. Wrong calls return their exit code
 * directly, while an Error thrown further down is caught in main() and becomes a message and exit
 * code 1.
 */
#include "client/NewsServer.h"
#include "client/TessaroServer.h"
#include "ini/IniFile.h"
#include "konfig/DryRun.h"
#include "konfig/MarkEdits.h"
#include "konfig/TargetEdits.h"
#include "platform/Error.h"
#include "platform/NativePath.h"
#include "platform/ProcessFacts.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {
const char *const Name = "trovale-konfig";

enum ExitCode { Ok = 0, Failed = 1, WrongCall = 2, Found = 3 };

const char *const Usage = R"(Aufruf: trovale-konfig [--ordner ORDNER] BEFEHL [ARGUMENTE]

Richtet die Ziele und Quellen eines Trovale-Ordners ein und prüft sie,
ohne grafische Anzeige. Änderungen prüft und schreibt es wie "OK" im
Konfigurationsdialog; Kopiermarken löscht es nur auf ausdrücklichen Befehl.

Befehle:
  zeigen                  die Ziele und ihre Quellen, wie der Dialog sie zeigt
  pruefen                 mit dem Server: je Quelle die Gruppen, auf die sie
                          passt, je Paar Marke und Nummern der Gruppe und was
                          ein Lauf jetzt kopierte (nur lesende Aufrufe, nichts
                          wird geschrieben)
  setzen ZIEL [QUELLE...] ein Ziel anlegen oder seine Quellen ersetzen; eine
                          Quelle ist eine Gruppe, eine Hierarchie mit "*" am
                          Ende, und mit ";" davor eine Ausnahme
  umbenennen ZIEL NEU     ein Ziel umbenennen
  entfernen ZIEL          ein Ziel mit seinen Quellen entfernen
  marken-ueber            mit dem Server: die Kopiermarken über der höchsten
                          Nummer ihrer Gruppe
  marken-loeschen --alle | --ziel ZIEL | ZIEL/GRUPPE...
                          Kopiermarken löschen, etwa nach dem Wechsel des
                          Servers: der nächste Lauf kopiert diese Paare ab
                          dem ersten Artikel ihrer Gruppe

Optionen:
  --ordner ORDNER         der Ordner mit trovale.ini (ohne Angabe ~/trovale)
  --help                  diese Hilfe
  --version               die Version

Rückgabewert: 0 bei Erfolg, 1 bei einem Fehler, 2 bei falschem Aufruf,
3 wenn pruefen oder marken-ueber etwas fanden, das Artikel fernhält.
)";

// fputs() adds no line feed, so each text has to bring its own.
void out(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// Returns the exit code so that a caller can report and leave in one statement; failed() works the
// same way.
int wrongCall(const QString &text)
{
    std::fprintf(stderr, "%s: %s\nHilfe: %s --help\n", Name, text.toLocal8Bit().constData(), Name);
    return WrongCall;
}

int failed(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", Name, text.toLocal8Bit().constData());
    return Failed;
}

QByteArrayList bytesOf(const QStringList &arguments)
{
    QByteArrayList list;
    for (const QString &argument : arguments)
        list.append(argument.toLocal8Bit());
    return list;
}

DryRun plan(IniFile &ini)
{
    // The factory is set before createNewsServer() is called. The server object lives only until
    // planPass() is done; the plan is returned by value and used after it is gone.
    setNewsServerFactory(createTessaroServer);
    const std::unique_ptr<NewsServer> server = createNewsServer(TessaroProgId);
    return planPass(ini, *server);
}

int removeMarks(IniFile &ini, const QStringList &arguments)
{
    qsizetype removed = 0;
    // The whole list is compared, so "--alle" counts only when it stands alone; "--alle X" ends in
    // the usage message and deletes nothing.
    if (arguments == QStringList{QStringLiteral("--alle")})
        removed = removeAllMarks(ini);
    else if (arguments.size() == 2 && arguments[0] == QStringLiteral("--ziel"))
        removed = removeTargetMarks(ini, arguments[1].toLocal8Bit());
    else if (!arguments.isEmpty() && !arguments[0].startsWith(QLatin1Char('-')))
        removed = removePairMarks(ini, bytesOf(arguments));
    else
        return wrongCall(QStringLiteral("marken-loeschen erwartet --alle, --ziel ZIEL oder Paare ZIEL/GRUPPE"));
    out(QStringLiteral("%1 Kopiermarken gelöscht.\n").arg(removed));
    return Ok;
}

int runCommand(const QString &folder, const QString &command, const QStringList &arguments)
{
    const QByteArray folderBytes = nativePath(folder);
    // Checked before the IniFile is set up, so a mistyped folder gets a plain message that names
    // it.
    if (!isFolder(folderBytes))
        return failed(QStringLiteral("Den Ordner %1 gibt es nicht; richten Sie ihn mit trovale-einrichten ein.")
                          .arg(folder));
    IniFile ini(iniPathFor(folderBytes + "/trovale"));
    // The number of arguments is part of the conditions below. A known command with a wrong
    // number, such as "umbenennen A", therefore falls through to the last branch, whose message
    // covers both cases.
    const auto count = [&](qsizetype n) { return arguments.size() == n; };
    if (command == QStringLiteral("zeigen") && count(0)) {
        out(tableText(ini));
    } else if (command == QStringLiteral("pruefen") && count(0)) {
        const DryRun found = plan(ini);
        out(dryRunText(found, folder));
        // The warnings alone decide the code, not the amount to copy: a plan with 500 articles and
        // no warning line still gives 0.
        return found.warnings.lines(folder).isEmpty() ? Ok : Found;
    } else if (command == QStringLiteral("marken-ueber") && count(0)) {
        const QString text = marksAboveText(plan(ini), folder);
        out(text);
        // marksAboveText() gives an empty text when there is no line to show, which serves here as
        // the sign for "nothing found".
        return text.isEmpty() ? Ok : Found;
    } else if (command == QStringLiteral("setzen") && !arguments.isEmpty()) {
        // With only a target name, mid(1) is empty and the target is set with an empty source
        // list, if the checks of setTarget() accept that.
        setTarget(ini, arguments[0].toLocal8Bit(), bytesOf(arguments.mid(1)));
    } else if (command == QStringLiteral("umbenennen") && count(2)) {
        renameTarget(ini, arguments[0].toLocal8Bit(), arguments[1].toLocal8Bit());
    } else if (command == QStringLiteral("entfernen") && count(1)) {
        removeTarget(ini, arguments[0].toLocal8Bit());
    } else if (command == QStringLiteral("marken-loeschen")) {
        // No count here, since removeMarks() tells its three forms apart and reports a wrong call
        // itself.
        return removeMarks(ini, arguments);
    } else {
        return wrongCall(QStringLiteral("Unbekannter Befehl oder falsche Zahl von Argumenten: %1").arg(command));
    }
    // The commands that change targets report failure by throwing, so reaching this line means
    // success.
    return Ok;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString folder = QDir::homePath() + QStringLiteral("/trovale");
    // Looked for at every position and before the command is read: "entfernen A --help" prints the
    // help and removes nothing.
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(Usage, stdout);
        return Ok;
    }
    if (arguments.contains(QStringLiteral("--version"))) {
        std::printf("%s %s\n", Name, TROVALE_VERSION);
        return Ok;
    }
    // Recognised only in first place. Behind a command it is an ordinary argument, so "zeigen
    // --ordner X" is a wrong call with two arguments too many.
    if (!arguments.isEmpty() && arguments[0] == QStringLiteral("--ordner")) {
        if (arguments.size() < 2)
            return wrongCall(QStringLiteral("--ordner erwartet einen Ordner"));
        folder = arguments[1];
        // Drops the option and its value: "--ordner X zeigen" leaves "zeigen" as the first
        // argument, just as without the option.
        arguments = arguments.mid(2);
    }
    if (arguments.isEmpty())
        return wrongCall(QStringLiteral("Ein Befehl fehlt"));
    try {
        // A relative folder is resolved against the current directory here, so the messages show
        // the full path.
        return runCommand(QDir(folder).absolutePath(), arguments[0], arguments.mid(1));
    } catch (const Error &error) {
        // The kind "Fehler" would add nothing to the text and is left out; another kind is put in
        // front, followed by a colon.
        return failed(error.kind() == QStringLiteral("Fehler") ? error.text()
                                                               : error.kind() + QStringLiteral(": ") + error.text());
    }
}
