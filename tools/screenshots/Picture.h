#pragma once

#include <QString>

class QPixmap;
class QWidget;

// Where the pictures go; set once by main().
void setPictureFolder(const QString &folder);

// Saves the widget as it is painted now under the name (a .png file name).
void savePicture(QWidget *widget, const QString &name);
void savePicture(const QPixmap &picture, const QString &name);
