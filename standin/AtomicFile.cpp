#include "AtomicFile.h"

#include "StandinError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
bool syncToDisk = true;

// Still a whole file under the name at any moment, but only the page cache
// holds it: a process crash leaves no torn file, a power cut may. The
// temporary file gets a name of its own that did not exist before, so no
// file or link planted beside the target is ever written through.
void writeFileUnsynced(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(path + QStringLiteral(".neu.XXXXXX"));
    const bool written = file.open() && file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2").arg(path, file.errorString()));
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    file.setAutoRemove(false);
}
} // namespace

void setSyncToDisk(bool sync)
{
    syncToDisk = sync;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (!syncToDisk) {
        writeFileUnsynced(path, bytes);
        return;
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2").arg(path, file.errorString()));
    const bool written = file.write(bytes) == bytes.size() && file.flush()
                         && ::fsync(file.handle()) == 0;
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2").arg(path, reason));
    }
    if (!file.commit())
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2").arg(path, file.errorString()));
    syncDirectory(QFileInfo(path).absolutePath());
}

void syncDirectory(const QString &path)
{
    if (!syncToDisk)
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("Kann den Ordner %1 nicht öffnen").arg(path));
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        fail(QStringLiteral("Kann den Ordner %1 nicht auf die Platte schreiben").arg(path));
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Kann %1 nicht lesen: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Kann %1 nicht lesen: %2").arg(path, file.errorString()));
    return bytes;
}
