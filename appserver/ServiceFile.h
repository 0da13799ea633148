#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The D-Bus service file that lets the session bus start a Tessaro.App
// server on the first call. Only one server can own the name, so each
// server replaces or removes the file only when it is its own: when its
// Exec= line runs a program of the same file name.
QString serviceFilePath();

// The file's text: Exec= runs executable with the arguments, each quoted
// for the bus's shell-like Exec parser.
QByteArray serviceFileText(const QString &executable, const QStringList &arguments);

// Quotes one argument for an Exec= line: in single quotes, a single quote
// written as '\'', then every backslash doubled for the key file. Raises
// AppError for a line break, which no Exec= line can hold.
QByteArray quoteExecArgument(const QString &argument);

// The program that a service file's Exec= line runs (its first word, as
// the bus reads it); empty when the text has no Exec= line.
QString serviceFileProgram(const QByteArray &text);

// Raises AppError when the file is there and belongs to another program.
void installServiceFile(const QString &executable, const QStringList &arguments);
// Answers false when there was no file to remove; raises AppError when it
// belongs to another program, and leaves it.
bool uninstallServiceFile(const QString &executable);
