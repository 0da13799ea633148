#include "StandinProgram.h"

#include "XdgPaths.h"

QList<OptionSpec> standinOptions()
{
    // Each entry pairs an option's name with a German noun for its value, article included.
    // main.cpp asks for the values by the same literal names, so a name changed here must be
    // changed there too, and in the help text.
    return {{QStringLiteral("--store"), QStringLiteral("der Ordner")},
            {QStringLiteral("--fault"), QStringLiteral("der Fehlerplan")}};
}

QString defaultStoreDir()
{
    return xdgDataHome() + QStringLiteral("/tessaro-standin");
}

QByteArray helpText()
{
    // The caller gets bytes in the local 8-bit encoding, ready for output. The columns are lined
    // up with blanks by hand, so a longer command or option means moving the text beside it; an
    // umlaut takes one column there, however many bytes it becomes.
    return QStringLiteral(
               "Aufruf: tessaro-standin [--store ORDNER] BEFEHL [ARGUMENTE]\n"
               "\n"
               "Ein kleiner lokaler Newsserver für den Sitzungsbus (Name Tessaro.App).\n"
               "Ohne --store liegt der Speicher in $XDG_DATA_HOME/tessaro-standin\n"
               "(sonst ~/.local/share/tessaro-standin).\n"
               "\n"
               "Dienst:\n"
               "  serve                    den Server auf dem Sitzungsbus betreiben\n"
               "      --ready-fd N         eine Zeile auf Dateinummer N schreiben und sie\n"
               "                           schließen, sobald der Server den Namen hat\n"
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
