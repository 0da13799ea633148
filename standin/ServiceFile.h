#pragma once

#include <QByteArray>
#include <QString>

// The D-Bus service file that lets the session bus start the stand-in on
// the first call to Tessaro.App.
QString serviceFilePath();

// The file's text: Exec= runs executable with "serve --store storeDir",
// each path quoted for the bus's shell-like Exec parser.
QByteArray serviceFileText(const QString &executable, const QString &storeDir);

// Quotes one argument for an Exec= line: in single quotes, a single quote
// written as '\'', then every backslash doubled for the key file. Raises
// StandinError for a line break, which no Exec= line can hold.
QByteArray quoteExecArgument(const QString &argument);

void installServiceFile(const QString &executable, const QString &storeDir);
// Answers false when there was no file to remove.
bool uninstallServiceFile();
