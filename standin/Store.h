#pragma once

#include "GroupList.h"
#include "StoreLock.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The range of article numbers a group holds. An empty group has
// max = min - 1; after expiry min is the first number not expired.
struct ArticleRange
{
    qint32 min = 1;
    qint32 max = 0;
};

// The stand-in's store, a folder on disk:
//   groups.list           the groups, one name a line, in their fixed order
//   store.lock            taken by every writer
//   groups/<name>/range   "min max" of the group
//   groups/<name>/<n>     article n, its bytes as stored
// Every file is replaced whole (temporary file, flush, rename), so a crash
// never leaves a torn article, range or list; an article written beyond a
// group's max by a crashed writer is overwritten by the next one. Nothing
// but the list is kept in memory, so a server sees what others wrote.
// Failures raise StandinError.
class Store
{
public:
    explicit Store(const QString &root);

    const QString &root() const { return m_root; }
    // Creates the store's folders where they are missing.
    void ensureExists();

    // Takes the writers' lock now and keeps it for this object's life, so
    // that a write no longer pays for taking it. For benchmarks: every
    // other writer waits in vain meanwhile.
    void keepLocked();

    QStringList groups();
    bool hasGroup(const QString &name);
    ArticleRange range(const QString &group);
    // The stored bytes, or an empty text for a number without article.
    QByteArray article(const QString &group, qint32 number);
    qint32 countArticles(const QString &group);

    // Stores each text as the group's next article, all under one lock,
    // and answers their numbers. An empty text is an article of 0 bytes.
    QList<qint32> append(const QString &group, const QByteArrayList &texts);
    void createGroup(const QString &name);
    void removeGroup(const QString &name);
    // Removes the articles numbered below number; the group's min rises to
    // it, but never past max + 1. Answers how many articles were removed.
    int expire(const QString &group, qint32 number);

private:
    // Held while one write runs, unless the store keeps the lock anyway.
    std::optional<StoreLock> lockForWrite() const;
    QString groupDir(const QString &group) const;
    QString articlePath(const QString &group, qint32 number) const;
    void requireListed(const QString &group);
    void writeRange(const QString &group, ArticleRange range);

    QString m_root;
    GroupList m_list;
    std::unique_ptr<StoreLock> m_keptLock;
};

// "Unbekannte Gruppe: <group>" with the command that creates it.
QString unknownGroupText(const QString &group);
