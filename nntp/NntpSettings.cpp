#include "NntpSettings.h"

#include "AppError.h"
#include "WholeFileRead.h"
#include "XdgPaths.h"

#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString readPasswordFile(const QString &path)
{
    requirePrivateFile(path);
    const QByteArray text = readWholeFile(path);
    const qsizetype end = text.indexOf('\n');
    QByteArray line = end < 0 ? text : text.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

[[noreturn]] void badLine(const QString &path, int number, const QString &why)
{
    fail(QStringLiteral("%1, Zeile %2: %3").arg(path).arg(number).arg(why));
}

void applySetting(NntpSettings &settings, const QString &path, int number, const QString &key, const QString &value,
                  bool *hasPassword)
{
    if (key == QLatin1String("host")) {
        settings.host = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        const uint port = value.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            badLine(path, number, QStringLiteral("Ungültiger Port: %1").arg(value));
        settings.port = quint16(port);
    } else if (key == QLatin1String("user")) {
        settings.user = value;
    } else if (key == QLatin1String("password")) {
        settings.password = value;
        *hasPassword = true;
    } else if (key == QLatin1String("password-file")) {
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

namespace {
struct stat fileStatus(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        fail(QStringLiteral("Kann die Datei %1 nicht lesen: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    return info;
}
} // namespace

void requireOwnFile(const QString &path)
{
    const struct stat info = fileStatus(path);
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        fail(QStringLiteral("Die Konfigurationsdatei %1 gehört weder dem Benutzer, der sie liest, noch root; "
                            "sie wird nicht verwendet")
                 .arg(path));
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        fail(QStringLiteral("Die Konfigurationsdatei %1 darf auch von anderen geändert werden (Rechte %2); sie "
                            "bestimmt, welcher Server das Passwort erhält, und wird nicht verwendet. "
                            "Abhilfe: chmod go-w %1")
                 .arg(path)
                 .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
}

void requirePrivateFile(const QString &path)
{
    const struct stat info = fileStatus(path);
    if (info.st_uid != ::geteuid())
        fail(QStringLiteral("Die Datei %1 enthält ein Passwort und gehört nicht dem Benutzer, der sie liest; "
                            "sie wird nicht verwendet")
                 .arg(path));
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        fail(QStringLiteral("Die Datei %1 enthält ein Passwort und ist für andere zugänglich (Rechte %2); "
                            "sie wird nicht verwendet. Abhilfe: chmod 600 %1")
                 .arg(path)
                 .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
}

NntpSettings readSettings(const QString &path)
{
    NntpSettings settings;
    if (path == defaultConfigPath() && !QFile::exists(path))
        return settings;
    const QList<QByteArray> lines = readWholeFile(path).split('\n');
    bool hasPassword = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            badLine(path, i + 1, QStringLiteral("Erwartet wird „Schlüssel = Wert“"));
        applySetting(settings, path, i + 1, line.left(equals).trimmed(), line.mid(equals + 1).trimmed(),
                     &hasPassword);
    }
    // Nothing read from a file that others may change is used.
    if (hasPassword)
        requirePrivateFile(path);
    else
        requireOwnFile(path);
    return settings;
}
