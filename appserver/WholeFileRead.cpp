/*
 * Reads a file into memory, raising an error that carries Qt's reason.
 */
#include "WholeFileRead.h"

#include "AppError.h"

#include <QFile>

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Kann die Datei %1 nicht lesen: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() cannot report a failure itself; error() tells a broken read from an empty file.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Kann die Datei %1 nicht lesen: %2").arg(path, file.errorString()));
    return bytes;
}
