/*
 * Reads the bridge's configuration and password files and refuses those whose owner or rights are
 * too open. readSettings() loads the file through one descriptor, applies each line to a settings
 * object that starts with the defaults, and checks owner and rights last, since only the lines
 * show whether a password is inside. A password file goes through the same reading with the strict
 * rule. Each failure ends in fail(), so a caller gets complete settings or an error.
 */
#include "NntpSettings.h"

#include "AppError.h"
#include "XdgPaths.h"

#include <QFile>
#include <QList>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Private is for a file with a password: the user's own, with no rights for others. Own is for one
// without: the user's or root's, and others may read but not write it.
enum class FileRule { Private, Own };

// The error number comes in as a value, taken from errno before building the message can change
// it.
[[noreturn]] void cannotRead(const QString &path, int error)
{
    fail(QStringLiteral("Kann die Datei %1 nicht lesen: %2").arg(path, QString::fromLocal8Bit(strerror(error))));
}

void require(const QString &path, const struct stat &info, FileRule rule)
{
    if (rule == FileRule::Private) {
        if (info.st_uid != ::geteuid())
            fail(QStringLiteral("Die Datei %1 enthält ein Passwort und gehört nicht dem Benutzer, der sie liest; "
                                "sie wird nicht verwendet")
                     .arg(path));
        // Any right for group or others is too much: 0600 and 0400 pass, 0640 does not. The
        // message shows the mode in octal with four digits.
        if (info.st_mode & (S_IRWXG | S_IRWXO))
            fail(QStringLiteral("Die Datei %1 enthält ein Passwort und ist für andere zugänglich (Rechte %2); "
                                "sie wird nicht verwendet. Abhilfe: chmod 600 %1")
                     .arg(path)
                     .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
        return;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        fail(QStringLiteral("Die Konfigurationsdatei %1 gehört weder dem Benutzer, der sie liest, noch root; "
                            "sie wird nicht verwendet")
                 .arg(path));
    // Only the write bits count here: 0644 passes, 0664 does not.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        fail(QStringLiteral("Die Konfigurationsdatei %1 darf auch von anderen geändert werden (Rechte %2); sie "
                            "bestimmt, welcher Server das Passwort erhält, und wird nicht verwendet. "
                            "Abhilfe: chmod go-w %1")
                 .arg(path)
                 .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
}

// The file's status and bytes, both of what was opened: the checks hold
// for the bytes read. Opening does not wait for a FIFO's writer.
struct ReadFile
{
    // The word struct is needed, because the function stat() has the same name.
    struct stat info {};
    QByteArray bytes;
};

ReadFile readRegularFile(const QString &path)
{
    // O_NOCTTY keeps a terminal named by the path from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        cannotRead(path, errno);
    // Closes the descriptor on every way out, also when one of the checks below raises an error.
    const auto closed = qScopeGuard([fd] { ::close(fd); });
    ReadFile file;
    if (::fstat(fd, &file.info) != 0)
        cannotRead(path, errno);
    // A FIFO or a device would block the read, or never end it.
    if (!S_ISREG(file.info.st_mode))
        fail(QStringLiteral("Die Datei %1 ist keine gewöhnliche Datei (sondern eine FIFO, ein Gerät oder ein "
                            "Verzeichnis); sie wird nicht verwendet")
                 .arg(path));
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            cannotRead(path, errno);
        if (got == 0)
            return file;
        file.bytes.append(chunk, got);
    }
}

QByteArray readCheckedFile(const QString &path, FileRule rule)
{
    const ReadFile file = readRegularFile(path);
    require(path, file.info, rule);
    return file.bytes;
}
} // namespace

namespace {
// Only the line end is removed, as LF or CR LF; blanks stay part of the password. An empty file
// gives an empty password.
QString readPasswordFile(const QString &path)
{
    const QByteArray text = readCheckedFile(path, FileRule::Private);
    const qsizetype end = text.indexOf('\n');
    QByteArray line = end < 0 ? text : text.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// The number counts from 1, as editors do.
[[noreturn]] void badLine(const QString &path, int number, const QString &why)
{
    fail(QStringLiteral("%1, Zeile %2: %3").arg(path).arg(number).arg(why));
}

// Key and value come in trimmed, and keys are compared with their letter case. A key given twice
// is no error: the later line wins.
void applySetting(NntpSettings &settings, const QString &path, int number, const QString &key, const QString &value,
                  bool *hasPassword)
{
    if (key == QLatin1String("host")) {
        settings.host = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        const uint port = value.toUInt(&ok);
        // The range check makes the cast below lossless: 65535 passes, 0 and 65536 do not.
        if (!ok || port == 0 || port > 65535)
            badLine(path, number, QStringLiteral("Ungültiger Port: %1").arg(value));
        settings.port = quint16(port);
    } else if (key == QLatin1String("user")) {
        settings.user = value;
    } else if (key == QLatin1String("password")) {
        // The flag stays set even if a later password-file line replaces the value, because the
        // secret still stands in this file.
        settings.password = value;
        *hasPassword = true;
    } else if (key == QLatin1String("password-file")) {
        // The flag is left alone: the configuration then holds just a path, and the strict rule
        // applies to the password file itself.
        settings.password = readPasswordFile(value);
    } else if (key == QLatin1String("timeout")) {
        bool ok = false;
        const uint seconds = value.toUInt(&ok);
        if (!ok || seconds < 1 || seconds > 25)
            badLine(path, number, QStringLiteral("timeout sind 1 bis 25 Sekunden, nicht %1").arg(value));
        settings.callTimeoutMs = int(seconds) * 1000;
    } else if (key == QLatin1String("store")) {
        if (value != QLatin1String("ihave") && value != QLatin1String("post"))
            badLine(path, number, QStringLiteral("store ist ihave oder post, nicht %1").arg(value));
        settings.store = value == QLatin1String("post") ? NntpSettings::Store::Post : NntpSettings::Store::Ihave;
    } else {
        badLine(path, number, QStringLiteral("Unbekannter Schlüssel: %1").arg(key));
    }
}
} // namespace

QString defaultConfigPath()
{
    return xdgConfigHome() + QStringLiteral("/tessaro-nntp/tessaro-nntp.conf");
}

NntpSettings readSettings(const QString &path)
{
    NntpSettings settings;
    // Paths are compared as text. At any other path an absent file is an error, raised by the open
    // in readRegularFile().
    if (path == defaultConfigPath() && !QFile::exists(path))
        return settings;
    const ReadFile file = readRegularFile(path);
    const QList<QByteArray> lines = file.bytes.split('\n');
    bool hasPassword = false;
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the CR of a CR LF line end. A # counts as a comment only at the
        // start; later in a line it belongs to the value.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first equals sign splits the line, so a value may contain more of them: "password =
        // a=b" gives "a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            badLine(path, i + 1, QStringLiteral("Erwartet wird „Schlüssel = Wert“"));
        applySetting(settings, path, i + 1, line.left(equals).trimmed(), line.mid(equals + 1).trimmed(),
                     &hasPassword);
    }
    // Nothing read from a file that others may change is used.
    require(path, file.info, hasPassword ? FileRule::Private : FileRule::Own);
    return settings;
}
