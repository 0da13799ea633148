/*
 * Answers what the bridge's command line needs: which options exist, which configuration file
 * applies and what the help says. The option that nntpOptions() declares is the one configPath()
 * looks up, so both must spell it alike. The path found goes with readSettings(), which accepts an
 * absent file only at the default path.
 */
#include "NntpProgram.h"

#include "NntpSettings.h"

#include <QDir>

QList<OptionSpec> nntpOptions()
{
    return {{QStringLiteral("--config"), QStringLiteral("die Konfigurationsdatei")}};
}

QString configPath(const CommandLine &line)
{
    const QString path = line.option(QStringLiteral("--config"));
    return path.isEmpty() ? defaultConfigPath() : QDir(path).absolutePath();
}

// The port 119, the 20 seconds and the range 1 to 25 in the text repeat what NntpSettings and
// applySetting() hold, and must change together with them. The bytes are in the locale's encoding,
// not always UTF-8.
QByteArray nntpHelpText()
{
    return QStringLiteral(
               "Aufruf: tessaro-nntp [--config DATEI] BEFEHL\n"
               "\n"
               "Macht einen NNTP-Newsserver (etwa INN) auf dem Sitzungsbus als Tessaro.App\n"
               "erreichbar. Ohne --config gilt $XDG_CONFIG_HOME/tessaro-nntp/tessaro-nntp.conf\n"
               "(sonst ~/.config/tessaro-nntp/tessaro-nntp.conf); fehlt sie, gilt 127.0.0.1:119.\n"
               "\n"
               "Befehle:\n"
               "  serve                den Server auf dem Sitzungsbus betreiben\n"
               "      --ready-fd N     eine Zeile auf Dateinummer N schreiben und sie schließen,\n"
               "                       sobald der Server den Namen hat\n"
               "  install-service      Dienstdatei schreiben, damit der Bus die Brücke beim\n"
               "                       ersten Aufruf startet (sie nennt nur die Konfigurationsdatei)\n"
               "  uninstall-service    Dienstdatei entfernen\n"
               "  list                 die Gruppen des Newsservers: Name, kleinste und größte Nummer\n"
               "\n"
               "Konfigurationsdatei, Zeilen „Schlüssel = Wert“, # beginnt einen Kommentar:\n"
               "  host = 127.0.0.1          Newsserver\n"
               "  port = 119\n"
               "  user = NAME               für AUTHINFO, wenn der Server eine Anmeldung verlangt\n"
               "  password-file = DATEI     das Passwort in der ersten Zeile einer Datei\n"
               "  password = GEHEIM         oder hier; dann darf nur der Besitzer die Datei lesen\n"
               "  store = ihave             Artikel mit IHAVE speichern (Bytes bleiben unverändert),\n"
               "                            oder post (über MODE READER)\n"
               "  timeout = 20              Sekunden je Aufruf, Wiederholung eingeschlossen (1 bis 25)\n"
               "Eine Datei mit Passwort darf Gruppe und anderen keine Rechte geben (chmod 600);\n"
               "die Konfigurationsdatei darf nur ihr Besitzer ändern (chmod go-w).\n"
               "\n"
               "Rückgabewert: 0 bei Erfolg, 1 bei einem Fehler, 2 bei falschem Aufruf.\n")
        .toLocal8Bit();
}
