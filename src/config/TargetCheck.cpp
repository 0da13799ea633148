/*
 * Holds the rows of Ziele against the INI file's key rules by feeding their names, in row order,
 * to an IniKeySet, so that a number from the set is also a row index. The check stops at the first
 * row at fault and turns the reason into a German text; the lookup compares names by the same set.
 * Both build the set anew on each call and leave the table unchanged.
 */
#include "config/TargetCheck.h"

#include "config/ConfigState.h"
#include "ini/IniFile.h"

namespace {

QString warum(IniRefusal grund)
{
    return QStringLiteral("Der Name %1.").arg(iniRefusalText(grund));
}

ZielFehler fehler(size_t zeile, const QString &grund)
{
    const QString name = QString::fromLocal8Bit(Ziele[zeile].name);
    // All three texts go in with one arg() call, so a name that itself contains "%2" is shown as
    // it is and not filled in. Rows count from 0 inside, from 1 in the text.
    return {int(zeile), QStringLiteral("Die Zielgruppe \"%1\" (Zeile %2) kann nicht gespeichert werden. %3\n\n"
                                       "Bitte ändern oder löschen Sie diesen Eintrag.")
                            .arg(name, QString::number(zeile + 1), grund)};
}

std::optional<QString> quellenFehler(const SourceList &quellen)
{
    for (const QByteArray &quelle : quellen) {
        if (const IniRefusal grund = iniValueRefusal(quelle); grund != IniRefusal::None)
            return QStringLiteral("Die Quelle \"%1\" %2.").arg(QString::fromLocal8Bit(quelle), iniRefusalText(grund));
    }
    return std::nullopt;
}

} // namespace

std::optional<ZielFehler> pruefeZiele()
{
    IniKeySet schluessel; // numbered as the rows, up to the first fault
    for (size_t i = 0; i < Ziele.size(); ++i) {
        const Ziel &ziel = Ziele[i];
        const IniKey name(ziel.name);
        if (const IniRefusal grund = name.refusal(); grund != IniRefusal::None)
            return fehler(i, warum(grund));
        if (ziel.quellen) {
            if (const std::optional<QString> grund = quellenFehler(*ziel.quellen))
                return fehler(i, *grund);
        }
        // Every earlier row has passed and added one name, so the number returned is the row that
        // holds this key already. The name must be added last, after its own checks.
        if (const std::optional<qsizetype> frueher = schluessel.add(name)) {
            const QString andere = QString::fromLocal8Bit(Ziele[size_t(*frueher)].name);
            return fehler(i, QStringLiteral("In der INI-Datei ist sie derselbe Eintrag wie die Zielgruppe "
                                            "\"%1\" (Zeile %2); deren Quellen gingen sonst verloren.")
                                 .arg(andere, QString::number(*frueher + 1)));
        }
    }
    return std::nullopt;
}

int zeileVonZiel(const QByteArray &name)
{
    IniKeySet ziele; // numbered as the rows
    for (const Ziel &ziel : Ziele)
        ziele.add(ziel.name);
    return int(ziele.find(name).value_or(-1));
}
