#pragma once

#include <QByteArrayList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The list file that fixes the groups and their order: one name per line.
// names() re-reads the file only when it changed since the last read, so
// that a server asked for every group's name in turn reads it once, yet
// still sees what the admin commands wrote meanwhile. A line that is no
// valid group name (see isValidGroupName) is no group: it is reported on
// standard error when read, and written back unchanged.
class GroupList
{
public:
    explicit GroupList(const QString &path);

    const QStringList &names();
    // The same check as names().contains(), without walking the list.
    bool contains(const QString &name);
    // Replaces the file whole (see writeFileAtomically).
    void write(const QStringList &names);

private:
    struct Stamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };

    Stamp currentStamp() const;
    void reload(const Stamp &stamp);

    QString m_path;
    QStringList m_names;
    QSet<QString> m_nameSet;
    QByteArrayList m_refusedLines;
    Stamp m_stamp;
    bool m_trusted = false;
};
