#pragma once

#include <QByteArray>
#include <QString>

// Reads a whole file; raises AppError with a German text that names the
// file when it cannot be opened or read to its end.
QByteArray readWholeFile(const QString &path);
