/*
 * Writes pictures as PNG into the one folder set beforehand, and prints each path after a
 * successful save; a failed save raises Error.
 */
#include "Picture.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {
QString pictureFolder;
}

void setPictureFolder(const QString &folder)
{
    pictureFolder = folder;
}

void savePicture(QWidget *widget, const QString &name)
{
    // Pending events are handled first, so outstanding layout and paint work reaches the grab.
    QCoreApplication::processEvents();
    savePicture(widget->grab(), name);
}

void savePicture(const QPixmap &picture, const QString &name)
{
    const QString path = QDir(pictureFolder).filePath(name);
    if (!picture.save(path, "PNG"))
        throw Error(QStringLiteral("Kann das Bild %1 nicht schreiben").arg(path));
    std::printf("%s\n", qPrintable(path));
}
