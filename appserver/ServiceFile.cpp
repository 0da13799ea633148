#include "ServiceFile.h"

#include "AppError.h"
#include "TessaroContract.h"
#include "WholeFileRead.h"
#include "XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
// The key file's escapes ("\\", "\s") undone, then the first word taken
// with the quoting rules of the bus's Exec parser.
QString firstWord(QByteArray value)
{
    value.replace("\\\\", "\x01").replace("\\s", " ").replace('\x01', '\\');
    QByteArray word;
    char quote = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quote == '\'' ? c == '\'' : quote == '"' ? c == '"' : false) {
            quote = 0;
        } else if (quote == '\'') {
            word += c;
        } else if (c == '\\' && i + 1 < value.size()) {
            word += value[++i];
        } else if (quote) {
            word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ' ' || c == '\t') {
            if (!word.isEmpty())
                break;
        } else {
            word += c;
        }
    }
    return QFile::decodeName(word);
}

// Commands and option names stand unquoted, so that the line reads as typed.
bool isPlainWord(const QString &argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]+$"));
    return plain.match(argument).hasMatch();
}

// Raises AppError when the file at path runs another program than one
// named like executable.
void requireOwnFile(const QString &path, const QString &executable, const QString &action)
{
    const QString program = serviceFileProgram(readWholeFile(path));
    if (QFileInfo(program).fileName() == QFileInfo(executable).fileName())
        return;
    // The command that removes it: the other server's own, or rm where
    // that program is gone (its package removed).
    const QString removal = !program.isEmpty() && QFileInfo(program).isExecutable()
                                ? QStringLiteral("%1 uninstall-service").arg(QFileInfo(program).fileName())
                                : QStringLiteral("rm %1").arg(path);
    fail(QStringLiteral("Die Dienstdatei %1 startet ein anderes Programm (%2); sie wird nicht %3. "
                        "Entfernen Sie sie mit „%4“, wenn es nicht mehr gebraucht wird")
             .arg(path, program.isEmpty() ? QStringLiteral("kein Exec=") : program, action, removal));
}
} // namespace

QString serviceFilePath()
{
    return xdgDataHome() + QStringLiteral("/dbus-1/services/%1.service").arg(TessaroContract::BusName);
}

QByteArray quoteExecArgument(const QString &argument)
{
    if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r')))
        fail(QStringLiteral("Ein Pfad mit Zeilenumbruch kann nicht in die Dienstdatei: %1").arg(argument));
    QByteArray quoted = QFile::encodeName(argument);
    quoted.replace('\'', "'\\''");
    // The service file is a key file that reads "\\" as one backslash (and
    // refuses an unknown escape such as "\'").
    quoted = '\'' + quoted + '\'';
    return quoted.replace('\\', "\\\\");
}

QByteArray serviceFileText(const QString &executable, const QStringList &arguments)
{
    QByteArray exec = quoteExecArgument(executable);
    for (const QString &argument : arguments)
        exec += ' ' + (isPlainWord(argument) ? argument.toLatin1() : quoteExecArgument(argument));
    return "[D-BUS Service]\n"
           "Name=" + QByteArray(TessaroContract::BusName.data(), TessaroContract::BusName.size()) + "\n"
           "Exec=" + exec + '\n';
}

QString serviceFileProgram(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Exec="))
            return firstWord(trimmed.mid(5));
    }
    return {};
}

void installServiceFile(const QString &executable, const QStringList &arguments)
{
    const QString path = serviceFilePath();
    if (QFile::exists(path))
        requireOwnFile(path, executable, QStringLiteral("ersetzt"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QStringLiteral("Kann den Ordner %1 nicht anlegen").arg(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(serviceFileText(executable, arguments)) < 0 || !file.commit())
        fail(QStringLiteral("Kann nicht nach %1 schreiben: %2").arg(path, file.errorString()));
}

bool uninstallServiceFile(const QString &executable)
{
    const QString path = serviceFilePath();
    if (!QFile::exists(path))
        return false;
    requireOwnFile(path, executable, QStringLiteral("entfernt"));
    QFile file(path);
    if (!file.remove())
        fail(QStringLiteral("Kann %1 nicht löschen: %2").arg(path, file.errorString()));
    return true;
}
