#include "platform/ShortcutWriter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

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

// GLib will not load an entry whose program it cannot find, and it looks
// for the program before it expands "%%": a path holding "%" is never
// found. Such a program is started by sh, which gets the path as an
// argument, expanded like any other. (env would take a path holding "="
// for a variable to set.)
const QStringList ThroughShell = {QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("exec \"$0\" \"$@\"")};

QString execCommandLine(const ShortcutLink &link)
{
    QStringList argv = link.targetPath.contains(u'%') ? ThroughShell : QStringList();
    argv.append(link.targetPath);
    if (!link.arguments.isEmpty())
        argv.append(link.arguments);
    QStringList quoted;
    for (const QString &argument : std::as_const(argv))
        quoted.append(escapePercent(quoteArgument(argument)));
    return quoted.join(u' ');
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

QByteArray desktopEntryText(const ShortcutLink &link, const QString &linkPath)
{
    // A file manager shows a link by its file name; the entry's name does
    // the same.
    const QString name = QFileInfo(linkPath).completeBaseName();
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n")
        + QStringLiteral("Name=") + escapeValue(name) + u'\n'
        + QStringLiteral("Exec=") + escapeValue(execCommandLine(link)) + u'\n'
        + QStringLiteral("Path=") + escapeValue(link.workingDirectory) + u'\n'
        + QStringLiteral("Comment=") + escapeValue(link.description) + u'\n';
    return text.toUtf8();
}

class DesktopEntryWriter : public ShortcutWriter
{
public:
    QString fileExtension() const override { return QStringLiteral(".desktop"); }

    // QSaveFile writes a temporary file beside the link and renames it, so
    // a crash never leaves half an entry. The mode is set on the open
    // temporary file, so the umask does not narrow it.
    Outcome save(const ShortcutLink &link, const QString &linkPath) override
    {
        QSaveFile file(linkPath);
        if (!file.open(QIODevice::WriteOnly))
            return Outcome::SaveFailed;
        const QByteArray text = desktopEntryText(link, linkPath);
        const bool written = file.write(text) == text.size()
            && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                   | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
        if (!written) {
            file.cancelWriting();
            return Outcome::SaveFailed;
        }
        return file.commit() ? Outcome::Saved : Outcome::SaveFailed;
    }
};

} // namespace

ShortcutWriter &platformShortcutWriter()
{
    static DesktopEntryWriter writer;
    return writer;
}
