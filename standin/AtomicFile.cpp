#include "AtomicFile.h"

#include "StandinError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace {
bool syncToDisk = true;
} // namespace

void setSyncToDisk(bool sync)
{
    syncToDisk = sync;
}

// QSaveFile writes a new file of a random name beside the target (never
// through a link planted there), gives it the old file's mode and renames
// it over; unsynced, only the page cache holds it, so a power cut may tear
// it while a crash of the process cannot.
void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2").arg(path, file.errorString()));
    const bool written = file.write(bytes) == bytes.size() && file.flush()
                         && (!syncToDisk || ::fsync(file.handle()) == 0);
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
