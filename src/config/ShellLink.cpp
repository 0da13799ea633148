#include "config/ShellLink.h"

#include "platform/NativePath.h"
#include "platform/ProcessFacts.h"
#include "platform/ShortcutWriter.h"

namespace {

// The link file's name is also its description, as the shell shows it.
QString linkFileName()
{
    return QStringLiteral("Trovale konfigurieren") + shortcutWriter().fileExtension();
}

QByteArray linkPathBeside(const QByteArray &executablePath)
{
    const QByteArray folder = folderOf(executablePath);
    const QByteArray name = nativePath(linkFileName());
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

// Whatever already lies there is left alone; only a folder of that name
// does not count. A symbolic link counts even when it leads nowhere, so
// the write never goes through it to another place.
bool linkFileExists(const QByteArray &linkPath)
{
    return !isFolder(linkPath) && entryExists(linkPath);
}

} // namespace

bool ErzeugeVerknuepfung(const QByteArray &targetPath, const QString &arguments,
                         const QByteArray &linkPath, const QString &description)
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
    const QByteArray executablePath = processFacts().executablePath;
    // Without a known executable there is no folder to put the link in.
    if (!isAbsolutePath(executablePath))
        return;
    const QByteArray linkPath = linkPathBeside(executablePath);
    if (linkFileExists(linkPath))
        return;
    ErzeugeVerknuepfung(executablePath, QStringLiteral("/cfg"), linkPath, linkFileName());
}
