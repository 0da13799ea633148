#include "support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QPair>

#include <unistd.h>

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

QPair<QString, QStringList> unprivilegedRun(const QString &program, const QStringList &arguments)
{
    if (!runsAsRoot())
        return {program, arguments};
    return {QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--")}
                + QStringList{program} + arguments};
}

QString copyForUnprivileged(const QString &program, const QString &folder)
{
    const QFileDevice::Permissions everyoneEnters = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                    | QFile::ExeOther;
    const QString copy = folder + QLatin1Char('/') + QFileInfo(program).fileName();
    QFile::remove(copy);
    if (!QFile::setPermissions(folder, everyoneEnters) || !QFile::copy(program, copy)
        || !QFile::setPermissions(copy, everyoneEnters))
        return QString();
    return copy;
}
