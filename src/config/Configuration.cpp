#include "config/Configuration.h"

#include "config/ShellLink.h"
#include "platform/IniFile.h"
#include "platform/ProcessFacts.h"
#include "platform/Text8.h"

namespace {
const QByteArray SettingsSection = QByteArrayLiteral("Settings");
}

SourceList parseSourceList(const QByteArray &value)
{
    SourceList sources;
    QByteArray rest = asciiLower(value);
    while (!rest.isEmpty()) {
        const qsizetype comma = rest.indexOf(',');
        if (comma < 0) {
            sources.append(trimControls(rest));
            break;
        }
        sources.append(trimControls(rest.left(comma)));
        rest = rest.mid(comma + 1);
    }
    return sources;
}

QByteArray joinSourceList(const SourceList &sources)
{
    return sources.join(',');
}

void LeseKonfiguration(IniFile &ini)
{
    StelleVerknuepfungSicher();

    Ziele.clear();
    for (const QByteArray &target : ini.readKeyNames(SettingsSection)) {
        const QByteArray value = ini.readText(SettingsSection, target, QByteArray());
        Ziele.push_back({target, std::make_unique<SourceList>(parseSourceList(value))});
    }
    Stapelbetrieb = processFacts().argumentCount == 0 && !Ziele.empty();
}

// The section is replaced in one write, so a target name the file cannot
// hold (an empty one, say) fails the save without losing the stored table.
void SchreibeKonfiguration(IniFile &ini)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    for (const Ziel &ziel : Ziele)
        entries.append({ziel.name, ziel.quellen ? joinSourceList(*ziel.quellen) : QByteArray()});
    ini.replaceSection(SettingsSection, entries);
}
