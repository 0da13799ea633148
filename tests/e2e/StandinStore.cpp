/*
 * Drives a separate program as a child process to fill, change and query a store folder. Calls
 * that change the store go through runOrThrow(), so a failed command leaves the test by an
 * exception; article and mbox bytes are first put into scratch files whose paths the program gets.
 * Reading goes either through the program's output or straight to the files below the store's
 * groups folder.
 */
#include "StandinStore.h"

#include <QDir>
#include <QFile>

namespace {
QString text(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes);
}
} // namespace

StandinStore::StandinStore(const QString &executable, const QString &dir, const QString &scratchDir,
                           const QProcessEnvironment &environment)
    : m_executable(executable), m_dir(dir), m_scratchDir(scratchDir), m_environment(environment)
{
    QDir().mkpath(m_scratchDir);
}

ProcessResult StandinStore::run(const QStringList &arguments, int timeoutMs) const
{
    ProcessOptions options;
    options.environment = m_environment;
    options.timeoutMs = timeoutMs;
    return runProcess(m_executable, QStringList{QStringLiteral("--store"), m_dir} + arguments, options);
}

void StandinStore::runOrThrow(const QStringList &arguments) const
{
    const ProcessResult result = run(arguments);
    if (!result.ok())
        throw HarnessError(QStringLiteral("tessaro-standin %1: %2").arg(arguments.join(QLatin1Char(' ')), result.describe()));
}

QString StandinStore::writeScratch(const QByteArray &bytes) const
{
    // The counter goes up before use, so one object writes post-1, post-2 and so on and never
    // reuses a name. Each object starts at 1 again, so two stores need scratch folders of their
    // own.
    const QString path = QStringLiteral("%1/post-%2").arg(m_scratchDir).arg(++m_scratchFiles);
    QFile file(path);
    // A short write counts as a failure too. The file is closed on return, before the command that
    // reads it starts.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw HarnessError(QStringLiteral("cannot write %1").arg(path));
    return path;
}

void StandinStore::createGroup(const QByteArray &group) const
{
    runOrThrow({QStringLiteral("create-group"), text(group)});
}

void StandinStore::removeGroup(const QByteArray &group) const
{
    runOrThrow({QStringLiteral("remove-group"), text(group)});
}

void StandinStore::post(const QByteArray &group, const QByteArray &article) const
{
    runOrThrow({QStringLiteral("post"), text(group), writeScratch(article)});
}

void StandinStore::postMbox(const QByteArray &group, const QByteArray &mbox) const
{
    runOrThrow({QStringLiteral("post-mbox"), text(group), writeScratch(mbox)});
}

void StandinStore::expire(const QByteArray &group, qint32 number) const
{
    runOrThrow({QStringLiteral("expire"), text(group), QString::number(number)});
}

QList<StandinStore::Group> StandinStore::list() const
{
    const ProcessResult result = run({QStringLiteral("list")});
    if (!result.ok())
        throw HarnessError(QStringLiteral("tessaro-standin list: %1").arg(result.describe()));
    QList<Group> groups;
    // "de.test 1 6 6" becomes min 1, max 6 and count 6. The empty piece after the last line end
    // has one field and is skipped.
    for (const QByteArray &line : result.out.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4)
            groups.append({fields[0], fields[1].toInt(), fields[2].toInt(), fields[3].toInt()});
    }
    return groups;
}

StandinStore::Group StandinStore::group(const QByteArray &name) const
{
    for (const Group &group : list()) {
        if (group.name == name)
            return group;
    }
    throw HarnessError(QStringLiteral("no group %1 in the store").arg(text(name)));
}

QByteArray StandinStore::article(const QByteArray &group, qint32 number) const
{
    const ProcessResult result = run({QStringLiteral("show"), text(group), QString::number(number)});
    // Any failure of the command ends as an empty text, not only a missing number.
    return result.ok() ? result.out : QByteArray();
}

QByteArray StandinStore::articleFile(const QByteArray &group, qint32 number) const
{
    QFile file(QStringLiteral("%1/groups/%2/%3").arg(m_dir, text(group)).arg(number));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArrayList StandinStore::articleFiles(const QByteArray &group) const
{
    QByteArrayList texts;
    const Group info = this->group(group);
    // Goes by number, not by count: with min 2, max 5 and no file for 3, the list has four
    // entries, the second one empty. A max below min gives an empty list.
    for (qint32 n = info.min; n <= info.max; ++n)
        texts.append(articleFile(group, n));
    return texts;
}
