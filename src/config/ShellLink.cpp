#include "config/ShellLink.h"

#include "platform/ProcessFacts.h"
#include "platform/ShortcutWriter.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The link file's name is also its description, as the shell shows it.
QString linkFileName()
{
    return QStringLiteral("Trovale konfigurieren") + shortcutWriter().fileExtension();
}

QString linkPathBeside(const QString &executablePath)
{
    const QString folder = folderOf(executablePath);
    if (folder.endsWith(u'/'))
        return folder + linkFileName();
    return folder + u'/' + linkFileName();
}

// Whatever already lies there is left alone; only a folder of that name
// does not count. A symbolic link counts even when it leads nowhere, so
// the write never goes through it to another place.
bool linkFileExists(const QString &linkPath)
{
    const QFileInfo entry(linkPath);
    if (entry.isDir())
        return false;
    return entry.exists() || entry.isSymLink();
}

} // namespace

bool ErzeugeVerknuepfung(const QString &targetPath, const QString &arguments,
                         const QString &linkPath, const QString &description)
{
    bool askedToSave = false;
    try {
        const ShortcutLink link{targetPath, arguments, folderOf(targetPath), description};
        askedToSave = true;
        return shortcutWriter().save(link, linkPath) != ShortcutWriter::Outcome::Unavailable;
    } catch (...) {
        return askedToSave;
    }
}

void StelleVerknuepfungSicher()
{
    const QString executablePath = processFacts().executablePath;
    // Without a known executable there is no folder to put the link in.
    if (!QDir::isAbsolutePath(executablePath))
        return;
    const QString linkPath = linkPathBeside(executablePath);
    if (linkFileExists(linkPath))
        return;
    ErzeugeVerknuepfung(executablePath, QStringLiteral("/cfg"), linkPath, linkFileName());
}
