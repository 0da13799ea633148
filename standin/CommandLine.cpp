/*
 * Sorts the program's arguments into a CommandLine in one pass from left to right.
 * parseCommandLine offers each argument to takeOption first, once per option that has a value;
 * what no option claims becomes the help flag, the command or one of its arguments. Problems are
 * not raised but left in the error field, so a caller must look there before it uses the rest.
 */
#include "CommandLine.h"

namespace {
// "--name VALUE" or "--name=VALUE": answers whether the argument at i is
// that option, and then moves i past its value; `what` names the value in
// the error for a missing one.
bool takeOption(const QStringList &arguments, qsizetype &i, const QString &name, const QString &what,
                QString *value, QString *error)
{
    const QString &argument = arguments[i];
    // Built before i moves, though used only when the value turns out to be missing.
    const QString missing = QStringLiteral("Nach %1 fehlt %2").arg(name, what);
    if (argument == name) {
        // The next argument is taken as it stands, even one that starts with "--". At the end of
        // the list i equals size(), which also ends the caller's loop.
        if (++i == arguments.size())
            *error = missing;
        else
            *value = arguments[i];
        // True even when the value is missing: the option was recognised, and the caller must not
        // take its name for a command.
        return true;
    }
    // The "=" belongs to the test, so "--storeroom" is not mistaken for "--store".
    if (!argument.startsWith(name + QLatin1Char('=')))
        return false;
    *value = argument.mid(name.size() + 1);
    if (value->isEmpty())
        *error = missing;
    return true;
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    // Starts at 1 because the first entry is the program's own name. For "serve --fault error:3",
    // i = 1 gives the command, and at i = 2 takeOption moves i to 3, so "error:3" is not seen
    // again as an argument.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // takeOption leaves i alone when it answers false, so the second try and the tests below
        // still look at the same argument.
        if (takeOption(arguments, i, QStringLiteral("--store"), QStringLiteral("der Ordner"), &line.storeDir,
                       &line.error)
            || takeOption(arguments, i, QStringLiteral("--fault"), QStringLiteral("der Fehlerplan"), &line.fault,
                          &line.error))
            continue;
        // Checked before the command, so help is found in any position, also after a command. An
        // unknown option gets no error here: it falls through and counts as the command or an
        // argument.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            line.help = true;
        else if (line.command.isEmpty())
            line.command = argument;
        else
            line.arguments.append(argument);
    }
    // An error does not stop the loop, so the other fields may be filled even when error is set,
    // and a later error replaces an earlier one.
    return line;
}

QByteArray helpText()
{
    // Nothing ties this text to the parser: a new option, command or fault kind has to be added
    // here by hand. The umlauts are why it is converted to the locale's encoding.
    return QStringLiteral(
               "Aufruf: tessaro-standin [--store ORDNER] BEFEHL [ARGUMENTE]\n"
               "\n"
               "Ein kleiner lokaler Newsserver für den Sitzungsbus (Name Tessaro.App).\n"
               "Ohne --store liegt der Speicher in $XDG_DATA_HOME/tessaro-standin\n"
               "(sonst ~/.local/share/tessaro-standin).\n"
               "\n"
               "Dienst:\n"
               "  serve                    den Server auf dem Sitzungsbus betreiben\n"
               "      --fault ART:N[:METHODE[:WARTEZEIT_US]]\n"
               "                           für Tests: beim N-ten Aufruf (aller Methoden oder\n"
               "                           nur von METHODE) einen Fehler antworten (error),\n"
               "                           sofort enden, vor oder nach der Arbeit des Aufrufs\n"
               "                           (exit-before, exit-after), oder den Aufrufer nach\n"
               "                           der Antwort und WARTEZEIT_US Mikrosekunden\n"
               "                           abbrechen (kill-caller), oder WARTEZEIT_US\n"
               "                           Mikrosekunden warten, bevor er antwortet (delay)\n"
               "  install-service          Dienstdatei schreiben, damit der Bus den Server\n"
               "                           beim ersten Aufruf startet\n"
               "  uninstall-service        Dienstdatei entfernen\n"
               "\n"
               "Verwaltung:\n"
               "  create-group GRUPPE      Gruppe anlegen (leer)\n"
               "  remove-group GRUPPE      Gruppe mit allen Artikeln entfernen\n"
               "  post GRUPPE DATEI        eine Artikeldatei als nächsten Artikel speichern\n"
               "                           (LF-Zeilenenden werden zu CR LF)\n"
               "  post-dir GRUPPE ORDNER   jede Datei eines Ordners speichern, nach Namen sortiert\n"
               "  post-mbox GRUPPE DATEI   jede Nachricht einer mbox-Datei speichern\n"
               "  expire GRUPPE NUMMER     Artikel unter NUMMER löschen\n"
               "  list                     alle Gruppen: Name, kleinste und größte Nummer, Anzahl\n"
               "  show GRUPPE NUMMER       einen Artikel unverändert ausgeben\n"
               "  new GRUPPE SEIT          Nummer und Betreff der Artikel über SEIT\n"
               "\n"
               "Rückgabewert: 0 bei Erfolg, 1 bei einem Fehler, 2 bei falschem Aufruf.\n")
        .toLocal8Bit();
}
