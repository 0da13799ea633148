#include "platform/NativePath.h"

#include "platform/Text8.h"

#include <QFile>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// A replacement character would hide which bytes the name holds, and two
// different names could look alike; an escaped byte names itself. Control
// bytes are escaped too, so that a path keeps a message on its line.
QString shownPath(const QByteArray &path)
{
    QString shown;
    shown.reserve(path.size());
    for (qsizetype i = 0; i < path.size();) {
        const auto byte = static_cast<unsigned char>(path[i]);
        const qsizetype length = utf8SequenceLength(byte);
        const bool control = byte < 0x20 || byte == 0x7F;
        if (length > 0 && !control && i + length <= path.size()
            && QUtf8StringView(path.constData() + i, length).isValidUtf8()) {
            shown += QString::fromUtf8(path.constData() + i, length);
            i += length;
        } else {
            shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return shown;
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
