/*
 * Works out folders under the user's data directory from XDG_DATA_HOME or the home folder,
 * creating none.
 */
#include "XdgPaths.h"

#include <QDir>

QString xdgDataHome()
{
    const QString dir = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir))
        return dir;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString defaultStoreDir()
{
    return xdgDataHome() + QStringLiteral("/tessaro-standin");
}
