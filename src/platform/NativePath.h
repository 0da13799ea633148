#pragma once

#include <QByteArray>
#include <QString>

// File paths as the system gives them: bytes, which need not be valid text
// in the locale's encoding (a folder named in Latin-1 on a UTF-8 system).
// Such paths stay bytes from end to end; a QString is made of them only to
// show them.

// The bytes of a path given as text.
QByteArray nativePath(const QString &path);

// The path for a message: its UTF-8 text as it stands, and every byte that
// is no part of valid UTF-8, or is a control byte, as \x and two hex
// digits (caf\xE9 for a Latin-1 "café").
QString shownPath(const QByteArray &path);

// The path itself when absolute, else the working folder's path before it.
QByteArray absolutePath(const QByteArray &path);

bool isAbsolutePath(const QByteArray &path);

// Whether anything has that name, a symbolic link that leads nowhere
// included.
bool entryExists(const QByteArray &path);

// Whether the name leads to a folder.
bool isFolder(const QByteArray &path);
