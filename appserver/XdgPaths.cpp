/*
 * Finds the user's base directories from the environment, or below the home directory.
 */
#include "XdgPaths.h"

#include <QDir>

namespace {
QString xdgHome(const char *variable, const QString &fallback)
{
    const QString dir = qEnvironmentVariable(variable);
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir))
        return dir;
    // The fallback is appended as it stands, so it must begin with a slash.
    return QDir::homePath() + fallback;
}
} // namespace

QString xdgDataHome()
{
    return xdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString xdgConfigHome()
{
    return xdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}
