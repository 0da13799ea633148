#include "config/Configuration.h"

#include "config/ShellLink.h"
#include "ini/IniFile.h"
#include "ini/InstallationLock.h"
#include "platform/Error.h"
#include "platform/NativePath.h"
#include "platform/ProcessFacts.h"
#include "platform/Text8.h"

namespace {
const QByteArray SettingsSection = QByteArrayLiteral("Settings");

// A batch run holds the lock for its whole pass; a save waits this long
// for it, then gives up rather than keep the dialog waiting.
constexpr int SaveLockWaitMs = 5'000;
} // namespace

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

QString sourceDisplayText(const QByteArray &entry)
{
    if (entry.startsWith(';'))
        return QStringLiteral("ohne ") + QString::fromLocal8Bit(entry.mid(1));
    return QString::fromLocal8Bit(entry);
}

void LeseZiele(const IniFile &ini)
{
    Ziele.clear();
    for (const QByteArray &target : ini.readKeyNames(SettingsSection)) {
        const QByteArray value = ini.readText(SettingsSection, target, QByteArray());
        Ziele.push_back({target, std::make_unique<SourceList>(parseSourceList(value))});
    }
}

void LeseKonfiguration(IniFile &ini)
{
    StelleVerknuepfungSicher();
    LeseZiele(ini);
    Stapelbetrieb = processFacts().argumentCount == 0 && !Ziele.empty();
}

// The section is replaced in one write, so a target name the file cannot
// hold (an empty one, say) fails the save without losing the stored table.
// The write happens under the installation's lock, so that it never
// overwrites a mark that a batch run writes at the same moment, nor the
// other way round.
void SchreibeKonfiguration(IniFile &ini)
{
    QList<QPair<QByteArray, QByteArray>> entries;
    for (const Ziel &ziel : Ziele)
        entries.append({ziel.name, ziel.quellen ? joinSourceList(*ziel.quellen) : QByteArray()});
    writeUnderLock(ini, [&] { ini.replaceSection(SettingsSection, entries); });
}

void writeUnderLock(IniFile &ini, const std::function<void()> &write)
{
    InstallationLock lock(ini.path());
    if (!lock.takeWithin(SaveLockWaitMs))
        throw Error(QStringLiteral("Kann nicht nach %1 schreiben: ein Kopierlauf hält die Sperre %2 "
                                   "länger als %3 Sekunden")
                        .arg(shownPath(absolutePath(ini.path())), shownPath(lock.path()))
                        .arg(SaveLockWaitMs / 1000));
    write();
}

QString configureModeReason(const IniFile &ini)
{
    if (processFacts().argumentCount > 0)
        return QString();
    const QString path = shownPath(absolutePath(ini.path()));
    if (ini.isUnreadable())
        return QStringLiteral("die INI-Datei %1 nicht gelesen werden kann").arg(path);
    if (!entryExists(ini.path()))
        return QStringLiteral("die INI-Datei %1 fehlt").arg(path);
    return QStringLiteral("in [Settings] von %1 kein Ziel steht").arg(path);
}
