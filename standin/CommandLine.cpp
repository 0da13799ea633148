#include "CommandLine.h"

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    const QString storeOption = QStringLiteral("--store");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == storeOption) {
            if (++i == arguments.size()) {
                line.error = QStringLiteral("Nach --store fehlt der Ordner");
                break;
            }
            line.storeDir = arguments[i];
        } else if (argument.startsWith(storeOption + QLatin1Char('='))) {
            line.storeDir = argument.mid(storeOption.size() + 1);
            if (line.storeDir.isEmpty())
                line.error = QStringLiteral("Nach --store fehlt der Ordner");
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (line.command.isEmpty()) {
            line.command = argument;
        } else {
            line.arguments.append(argument);
        }
    }
    return line;
}

QByteArray helpText()
{
    return QStringLiteral(
               "Aufruf: tessaro-standin [--store ORDNER] BEFEHL [ARGUMENTE]\n"
               "\n"
               "Ein kleiner lokaler Newsserver für den Sitzungsbus (Name Tessaro.App).\n"
               "Ohne --store liegt der Speicher in $XDG_DATA_HOME/tessaro-standin\n"
               "(sonst ~/.local/share/tessaro-standin).\n"
               "\n"
               "Dienst:\n"
               "  serve                    den Server auf dem Sitzungsbus betreiben\n"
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
