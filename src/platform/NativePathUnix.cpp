#include "platform/NativePath.h"

#include <QFile>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString shownPath(const QByteArray &path)
{
    return QString::fromLocal8Bit(path);
}

bool isAbsolutePath(const QByteArray &path)
{
    return path.startsWith('/');
}

QByteArray absolutePath(const QByteArray &path)
{
    if (isAbsolutePath(path))
        return path;
    char *folder = ::getcwd(nullptr, 0);
    const QByteArray absolute = QByteArray(folder ? folder : "") + '/' + path;
    std::free(folder);
    return absolute;
}

bool entryExists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}
