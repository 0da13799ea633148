/*
 * Takes a desktop entry and its Exec value apart strictly, so that a test can see what was really
 * written. readDesktopEntry passes the text line by line to readLine, which collects the groups
 * and entries in one DesktopEntry; an Exec value found there can go on to splitExec and its result
 * to startedArgv. Reading goes on after a problem, so the last one noted stays, while splitExec
 * stops at the first. runDesktopFileValidate stands apart and asks the installed tool instead.
 */
#include "support/DesktopEntryReader.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Works in one pass from left to right, so a character made by one escape never starts another:
// two backslashes and an s become a backslash and an s, not a blank. On an unknown escape or a
// lone backslash at the end it answers false, and value holds the part read so far.
bool unescapeValue(const QString &raw, QString *value)
{
    value->clear();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != u'\\') {
            *value += raw.at(i);
            continue;
        }
        if (++i == raw.size())
            return false;
        switch (raw.at(i).unicode()) {
        case 's': *value += u' '; break;
        case 'n': *value += u'\n'; break;
        case 't': *value += u'\t'; break;
        case 'r': *value += u'\r'; break;
        case '\\': *value += u'\\'; break;
        default: return false;
        }
    }
    return true;
}

void readLine(const QString &line, DesktopEntry *entry)
{
    if (line.trimmed().isEmpty() || line.startsWith(u'#'))
        return;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        entry->groups.append(line.mid(1, line.size() - 2));
        return;
    }
    const qsizetype equals = line.indexOf(u'=');
    // The test for an empty group list also guards last() below, which needs at least one element.
    if (equals < 0 || entry->groups.isEmpty()) {
        entry->problem = QStringLiteral("line outside a group or without '=': ") + line;
        return;
    }
    // Keys of other groups are dropped without a look at their escapes, but a line without "=" has
    // been noted as a problem there too.
    if (entry->groups.last() != QLatin1String("Desktop Entry"))
        return;
    QString value;
    // The cut is at the first "=", so "Exec=a b=c" keeps "b=c" in the value. Blanks after the "="
    // go before the escapes are undone, so a leading blank written as \s survives.
    QString raw = line.mid(equals + 1);
    while (raw.startsWith(u' ') || raw.startsWith(u'\t'))
        raw.remove(0, 1);
    if (!unescapeValue(raw, &value))
        entry->problem = QStringLiteral("bad escape in: ") + line;
    // Added even after a bad escape, and repeated keys are all kept, which lets count() show
    // duplicates.
    entry->entries.append({line.left(equals).trimmed(), value});
}

// "%" is not in the set, as expandPercent deals with it later.
bool isReserved(QChar c)
{
    return QStringLiteral(" \t\n\"'\\><~|&;$*?#()`").contains(c);
}

// Reads one quoted argument starting after its opening quote; answers the
// index after the closing quote, or -1.
qsizetype readQuoted(const QString &exec, qsizetype i, QString *argument)
{
    for (; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u'"')
            return i + 1;
        if (c == u'\\') {
            if (i + 1 == exec.size())
                return -1;
            // Stepping over the escaped character keeps an escaped quote from ending the argument.
            const QChar next = exec.at(++i);
            if (next != u'"' && next != u'`' && next != u'$' && next != u'\\')
                return -1;
            *argument += next;
        } else if (c == u'`' || c == u'$') {
            return -1;
        } else {
            *argument += c;
        }
    }
    return -1;
}

// Runs on the finished argument, quoted or not: "50%%" becomes "50%", while "%f" or a single "%"
// at the end answers false and leaves the argument as it was.
bool expandPercent(QString *argument)
{
    QString expanded;
    for (qsizetype i = 0; i < argument->size(); ++i) {
        if (argument->at(i) != u'%') {
            expanded += argument->at(i);
            continue;
        }
        if (i + 1 == argument->size() || argument->at(i + 1) != u'%')
            return false;
        expanded += u'%';
        ++i;
    }
    *argument = expanded;
    return true;
}

} // namespace

QString DesktopEntry::value(const QString &key) const
{
    for (const auto &[k, v] : entries) {
        if (k == key)
            return v;
    }
    return QString();
}

int DesktopEntry::count(const QString &key) const
{
    int n = 0;
    for (const auto &entry : entries)
        n += entry.first == key ? 1 : 0;
    return n;
}

DesktopEntry readDesktopEntry(const QByteArray &utf8)
{
    DesktopEntry entry;
    const QString text = QString::fromUtf8(utf8);
    if (!text.endsWith(u'\n'))
        entry.problem = QStringLiteral("last line has no line end");
    // The line end at the end of the text yields one empty last piece, which is not a line of the
    // file.
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines)
        readLine(line, &entry);
    return entry;
}

DesktopEntry readDesktopEntryFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DesktopEntry entry;
        entry.problem = QStringLiteral("cannot open ") + path;
        return entry;
    }
    return readDesktopEntry(file.readAll());
}

ExecLine splitExec(const QString &exec)
{
    ExecLine line;
    qsizetype i = 0;
    while (i < exec.size()) {
        if (exec.at(i) == u' ') {
            ++i;
            continue;
        }
        QString argument;
        if (exec.at(i) == u'"') {
            i = readQuoted(exec, i + 1, &argument);
            // After the closing quote just a blank or the end may follow, so "a"b is refused. When
            // the quote is the last character, i equals the size, hence the range check before
            // at(i).
            if (i < 0 || (i < exec.size() && exec.at(i) != u' ')) {
                line.problem = QStringLiteral("quoting broken in: ") + exec;
                return line;
            }
        } else {
            for (; i < exec.size() && exec.at(i) != u' '; ++i) {
                // A quote is reserved too, so quoting cannot start in the middle of an argument.
                if (isReserved(exec.at(i))) {
                    line.problem = QStringLiteral("reserved character outside quotes in: ") + exec;
                    return line;
                }
                argument += exec.at(i);
            }
        }
        if (!expandPercent(&argument)) {
            line.problem = QStringLiteral("field code in: ") + exec;
            return line;
        }
        // An empty pair of quotes gives an empty argument, which is kept.
        line.argv.append(argument);
    }
    return line;
}

QStringList startedArgv(const QStringList &argv)
{
    const QStringList throughShell = {QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("exec \"$0\" \"$@\"")};
    // The size must exceed the prefix, so that a program is left after it; sh, -c and the script
    // alone come back unchanged.
    if (argv.size() > throughShell.size() && argv.first(throughShell.size()) == throughShell)
        return argv.sliced(throughShell.size());
    return argv;
}

std::optional<ValidatorResult> runDesktopFileValidate(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, {path});
    process.waitForFinished(60000);
    ValidatorResult result;
    // A crash has no exit code of its own and is given as -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}
