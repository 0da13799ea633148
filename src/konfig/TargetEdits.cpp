/*
 * Shows and changes the target table of an INI file. Each public function first calls LeseZiele()
 * and then works on the global Ziele; the three that change it end in save(), which checks the
 * table before it writes. When that check throws, SchreibeKonfiguration() is not reached, but
 * Ziele still holds the refused change.
 */
#include "konfig/TargetEdits.h"

#include "config/Configuration.h"
#include "config/TargetCheck.h"
#include "ini/IniFile.h"
#include "platform/Error.h"

namespace {
int rowOf(const QByteArray &name)
{
    const int row = zeileVonZiel(name);
    if (row < 0)
        throw Error(QStringLiteral("Ein Ziel \"%1\" gibt es nicht.").arg(QString::fromLocal8Bit(name)));
    return row;
}

// OK's checks, then OK's write.
void save(IniFile &ini)
{
    if (const std::optional<ZielFehler> fehler = pruefeZiele())
        throw Error(fehler->text);
    SchreibeKonfiguration(ini);
}
} // namespace

QString tableText(const IniFile &ini)
{
    LeseZiele(ini);
    QString text;
    for (const Ziel &ziel : Ziele) {
        text += QString::fromLocal8Bit(ziel.name) + QLatin1Char('\n');
        if (ziel.quellen->isEmpty())
            text += QStringLiteral("    (keine Quelle)\n");
        for (const QByteArray &entry : *ziel.quellen)
            text += QStringLiteral("    ") + sourceDisplayText(entry) + QLatin1Char('\n');
    }
    return text;
}

void setTarget(IniFile &ini, const QByteArray &name, const QByteArrayList &sources)
{
    LeseZiele(ini);
    // The given list replaces the old sources as a whole; nothing is merged.
    if (const int row = zeileVonZiel(name); row >= 0)
        *Ziele[size_t(row)].quellen = sources;
    else
        Ziele.push_back({name, std::make_unique<SourceList>(sources)});
    save(ini);
}

void renameTarget(IniFile &ini, const QByteArray &oldName, const QByteArray &newName)
{
    LeseZiele(ini);
    const int row = rowOf(oldName);
    // Finding the row itself is no conflict, so a rename may change just the letter case of a
    // name. The message counts rows from 1: index 0 is "Zeile 1".
    if (const int other = zeileVonZiel(newName); other >= 0 && other != row)
        throw Error(QStringLiteral("Das Ziel \"%1\" gibt es schon (Zeile %2).")
                        .arg(QString::fromLocal8Bit(Ziele[size_t(other)].name), QString::number(other + 1)));
    Ziele[size_t(row)].name = newName;
    save(ini);
}

void removeTarget(IniFile &ini, const QByteArray &name)
{
    LeseZiele(ini);
    // rowOf() throws for an unknown name, so erase() never gets row -1.
    Ziele.erase(Ziele.begin() + rowOf(name));
    save(ini);
}
