#include "Store.h"

#include "AtomicFile.h"
#include "GroupName.h"
#include "StandinError.h"
#include "StoreLock.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

QString unknownGroupText(const QString &group)
{
    if (group.isEmpty())
        return QStringLiteral("Unbekannte Gruppe: ");
    return QStringLiteral("Unbekannte Gruppe: %1 (anlegen mit: tessaro-standin create-group %1)").arg(group);
}

namespace {
// Writers hold the lock only for a few small files; a writer that waits
// this long has met a hung one.
constexpr int LockWaitMs = 30'000;

StandinError unknownGroup(const QString &group)
{
    return StandinError(StandinError::Kind::UnknownGroup, unknownGroupText(group));
}

bool parseNumber(const QByteArray &text, qint32 &number)
{
    bool ok = false;
    number = text.toInt(&ok);
    return ok;
}
} // namespace

Store::Store(const QString &root)
    : m_root(QDir(root).absolutePath()), m_list(m_root + QStringLiteral("/groups.list"))
{
}

void Store::keepLocked()
{
    m_keptLock = std::make_unique<StoreLock>(m_root, LockWaitMs);
}

std::optional<StoreLock> Store::lockForWrite() const
{
    if (m_keptLock)
        return std::nullopt;
    return std::make_optional<StoreLock>(m_root, LockWaitMs);
}

void Store::ensureExists()
{
    if (!QDir().mkpath(m_root + QStringLiteral("/groups")))
        fail(QStringLiteral("Kann den Speicher %1 nicht anlegen").arg(m_root));
}

QStringList Store::groups()
{
    return m_list.names();
}

bool Store::hasGroup(const QString &name)
{
    return m_list.contains(name);
}

ArticleRange Store::range(const QString &group)
{
    if (!isValidGroupName(group))
        throw unknownGroup(group);
    QFile file(groupDir(group) + QStringLiteral("/range"));
    if (!file.open(QIODevice::ReadOnly))
        throw unknownGroup(group);
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    ArticleRange range;
    if (fields.size() != 2 || !parseNumber(fields[0], range.min) || !parseNumber(fields[1], range.max)
        || qint64(range.max) < qint64(range.min) - 1)
        fail(QStringLiteral("Die Bereichsdatei der Gruppe %1 ist beschädigt").arg(group));
    return range;
}

QByteArray Store::article(const QString &group, qint32 number)
{
    const ArticleRange r = range(group);
    if (number < r.min || number > r.max)
        return {};
    QFile file(articlePath(group, number));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

qint32 Store::countArticles(const QString &group)
{
    const ArticleRange r = range(group);
    qint32 count = 0;
    const QStringList names = QDir(groupDir(group)).entryList(QDir::Files);
    for (const QString &name : names) {
        qint32 number = 0;
        if (parseNumber(QFile::encodeName(name), number) && name == QString::number(number)
            && number >= r.min && number <= r.max)
            ++count;
    }
    return count;
}

QList<qint32> Store::append(const QString &group, const QByteArrayList &texts)
{
    const auto lock = lockForWrite();
    requireListed(group);
    ArticleRange r = range(group);
    QList<qint32> numbers;
    for (const QByteArray &text : texts) {
        if (r.max == std::numeric_limits<qint32>::max())
            fail(QStringLiteral("Die Gruppe %1 hat keine freien Artikelnummern mehr").arg(group));
        const qint32 number = r.max + 1;
        writeFileAtomically(articlePath(group, number), text);
        r.max = number;
        writeRange(group, r);
        numbers.append(number);
    }
    return numbers;
}

void Store::createGroup(const QString &name)
{
    QDir dir(groupDir(name));
    ensureExists();
    const auto lock = lockForWrite();
    QStringList names = m_list.names();
    if (names.contains(name))
        throw StandinError(StandinError::Kind::GroupExists,
                           QStringLiteral("Die Gruppe %1 gibt es schon").arg(name));
    // A folder without list entry is left over from a crash: start afresh.
    if (dir.exists() && !dir.removeRecursively())
        fail(QStringLiteral("Kann den alten Ordner %1 nicht entfernen").arg(dir.path()));
    if (!QDir().mkpath(dir.path()))
        fail(QStringLiteral("Kann den Ordner %1 nicht anlegen").arg(dir.path()));
    syncDirectory(m_root + QStringLiteral("/groups"));
    writeRange(name, ArticleRange{});
    names.append(name);
    m_list.write(names);
}

void Store::removeGroup(const QString &name)
{
    QDir dir(groupDir(name));
    const auto lock = lockForWrite();
    QStringList names = m_list.names();
    if (!names.removeOne(name))
        throw unknownGroup(name);
    m_list.write(names);
    // The group is gone once the list says so; a folder a crash leaves
    // behind is removed by the next createGroup of that name.
    if (!dir.removeRecursively())
        fail(QStringLiteral("Kann den Ordner %1 nicht entfernen").arg(dir.path()));
}

int Store::expire(const QString &group, qint32 number)
{
    const auto lock = lockForWrite();
    requireListed(group);
    ArticleRange r = range(group);
    // Numbers are never skipped: min stops at max + 1, the next import's
    // number (and at the last number a group can hold).
    const qint64 upper = std::min<qint64>(qint64(r.max) + 1, std::numeric_limits<qint32>::max());
    const qint32 newMin = qint32(std::clamp<qint64>(number, r.min, upper));
    if (newMin > r.min) {
        r.min = newMin;
        writeRange(group, r);
    }
    // The range is written first: a crash midway leaves only files below
    // min, unseen, and removed by the next expiry together with the
    // temporary files of crashed writers (no writer runs while we hold
    // the lock).
    int removed = 0;
    QDir dir(groupDir(group));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        qint32 n = 0;
        const bool isArticle = parseNumber(QFile::encodeName(name), n) && name == QString::number(n);
        if (isArticle ? n >= r.min : name == QLatin1String("range"))
            continue;
        if (!dir.remove(name))
            fail(QStringLiteral("Kann %1 nicht löschen").arg(dir.filePath(name)));
        if (isArticle)
            ++removed;
    }
    syncDirectory(dir.path());
    return removed;
}

// Every path of a group is made here, so this one check keeps every name
// that could leave the group's folder ("..", "a/b", "/x") out of the store.
QString Store::groupDir(const QString &group) const
{
    checkGroupName(group);
    return m_root + QStringLiteral("/groups/") + group;
}

QString Store::articlePath(const QString &group, qint32 number) const
{
    return groupDir(group) + QLatin1Char('/') + QString::number(number);
}

void Store::requireListed(const QString &group)
{
    if (!hasGroup(group))
        throw unknownGroup(group);
}

void Store::writeRange(const QString &group, ArticleRange range)
{
    writeFileAtomically(groupDir(group) + QStringLiteral("/range"),
                        QByteArray::number(range.min) + ' ' + QByteArray::number(range.max) + '\n');
}
