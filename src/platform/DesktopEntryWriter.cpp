#include "platform/ShortcutWriter.h"

#include "platform/WholeFileWrite.h"
#include "platform/NativePath.h"

#include <QFileInfo>
#include <QStringList>
#include <QUtf8StringView>

#include <cctype>

namespace {

// Characters that the Desktop Entry rules allow in an Exec argument only
// inside double quotes. '=' is added because an unquoted executable path
// may not hold it, and control characters because no launcher should see
// them bare.
bool needsQuoting(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || reserved.contains(c))
            return true;
    }
    return false;
}

QString quoteArgument(const QString &argument)
{
    if (!needsQuoting(argument))
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// A lone '%' would start a field code that the launcher replaces.
QString escapePercent(const QString &argument)
{
    QString escaped = argument;
    return escaped.replace(u'%', QStringLiteral("%%"));
}

bool isText(const QByteArray &path)
{
    return QUtf8StringView(path).isValidUtf8();
}

// A path in a printf format of the shell: every byte but a few plain ones
// as an octal escape, so that no quoting rule of the shell applies to it
// and bytes that are no UTF-8 can stand in the entry.
QString printfFormat(const QByteArray &path)
{
    QString format;
    for (const char c : path) {
        const uchar byte = uchar(c);
        if (std::isalnum(byte) && byte < 0x80)
            format += QLatin1Char(c);
        else if (c == '/' || c == '.' || c == '_' || c == '-')
            format += QLatin1Char(c);
        else
            format += QStringLiteral("\\%1").arg(int(byte), 3, 8, QLatin1Char('0'));
    }
    return format;
}

// GLib will not load an entry whose program it cannot find, and it looks
// for the program before it expands "%%": a path holding "%" is never
// found. Such a program is started by sh, which gets the path as an
// argument, expanded like any other. (env would take a path holding "="
// for a variable to set.)
const QStringList ThroughShell = {QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("exec \"$0\" \"$@\"")};

// The program and its arguments as the launcher is to start them. A path
// that is no UTF-8 cannot stand in the entry as it is (the entry is UTF-8
// text): the shell then builds it from its bytes, changes into the working
// folder, and starts the program with the arguments. The "x" keeps the
// command substitution from taking trailing line feeds of a name.
QStringList commandArguments(const ShortcutLink &link)
{
    QStringList argv;
    if (isText(link.targetPath) && isText(link.workingDirectory)) {
        const QString program = QString::fromUtf8(link.targetPath);
        argv = program.contains(u'%') ? ThroughShell : QStringList();
        argv.append(program);
    } else {
        const QString script = QStringLiteral("d=$(printf '%1x') && f=$(printf '%2x') && cd \"${d%x}\" && exec \"${f%x}\" \"$@\"")
                                   .arg(printfFormat(link.workingDirectory), printfFormat(link.targetPath));
        argv = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("trovale")};
    }
    if (!link.arguments.isEmpty())
        argv.append(link.arguments);
    return argv;
}

QString execCommandLine(const ShortcutLink &link)
{
    QStringList line;
    for (const QString &argument : commandArguments(link))
        line.append(escapePercent(quoteArgument(argument)));
    return line.join(u' ');
}

// The string escapes of the key-file format. Blanks at either end are
// written as \s, since readers trim them from a value.
QString escapeValue(const QString &value)
{
    QString escaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u' ' && (i == 0 || i == value.size() - 1))
            escaped += QStringLiteral("\\s");
        else
            escaped += c;
    }
    return escaped;
}

QByteArray desktopEntryText(const ShortcutLink &link, const QByteArray &linkPath)
{
    // A file manager shows a link by its file name; the entry's name does
    // the same.
    const QString name = QFileInfo(shownPath(linkPath)).completeBaseName();
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n")
        + QStringLiteral("Name=") + escapeValue(name) + u'\n'
        + QStringLiteral("Exec=") + escapeValue(execCommandLine(link)) + u'\n';
    // A folder that is no UTF-8 has no Path value; Exec changes into it.
    if (isText(link.workingDirectory))
        text += QStringLiteral("Path=") + escapeValue(QString::fromUtf8(link.workingDirectory)) + u'\n';
    text += QStringLiteral("Comment=") + escapeValue(link.description) + u'\n';
    return text.toUtf8();
}

class DesktopEntryWriter : public ShortcutWriter
{
public:
    QString fileExtension() const override { return QStringLiteral(".desktop"); }

    // Written whole through a temporary file, so a crash never leaves half
    // an entry; the mode is set before the rename, so the umask does not
    // narrow it.
    Outcome save(const ShortcutLink &link, const QByteArray &linkPath) override
    {
        const bool saved = writeFileWhole(linkPath, desktopEntryText(link, linkPath), 0755, std::nullopt);
        return saved ? Outcome::Saved : Outcome::SaveFailed;
    }
};

} // namespace

ShortcutWriter &platformShortcutWriter()
{
    static DesktopEntryWriter writer;
    return writer;
}
