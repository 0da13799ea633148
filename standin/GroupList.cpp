#include "GroupList.h"

#include "AtomicFile.h"
#include "GroupName.h"
#include "WholeFileRead.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

namespace {
// File times tick coarsely, and an inode number may come back after a
// rename: a stamp taken within this time of the file's last change may
// match a newer file, so such a file is read again on every call.
constexpr qint64 RacyWindowNs = 2'000'000'000;
} // namespace

GroupList::GroupList(const QString &path) : m_path(path) {}

const QStringList &GroupList::names()
{
    const Stamp stamp = currentStamp();
    if (!m_trusted || !(stamp == m_stamp))
        reload(stamp);
    return m_names;
}

bool GroupList::contains(const QString &name)
{
    names();
    return m_nameSet.contains(name);
}

void GroupList::write(const QStringList &names)
{
    QByteArray bytes;
    for (const QString &name : names)
        bytes += QFile::encodeName(name) + '\n';
    // Lines that name no group are the admin's to mend; they stay.
    for (const QByteArray &line : std::as_const(m_refusedLines))
        bytes += line + '\n';
    writeFileAtomically(m_path, bytes);
    m_trusted = false;
}

GroupList::Stamp GroupList::currentStamp() const
{
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size,
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void GroupList::reload(const Stamp &stamp)
{
    m_names.clear();
    m_nameSet.clear();
    m_refusedLines.clear();
    m_stamp = stamp;
    if (!stamp.exists) {
        m_trusted = true;
        return;
    }
    const QByteArray bytes = readWholeFile(m_path);
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        // A name that could not be a group's folder (say "..") must never
        // become a path in the store: the line is left out, the rest counts.
        const QString name = QFile::decodeName(line);
        if (isValidGroupName(name)) {
            m_names.append(name);
        } else {
            m_refusedLines.append(line);
            qWarning("%s: Zeile übergangen, ungültiger Gruppenname: \"%s\"", qPrintable(m_path),
                     qPrintable(name));
        }
    }
    m_nameSet = QSet<QString>(m_names.cbegin(), m_names.cend());
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    m_trusted = nowNs - stamp.mtimeNs > RacyWindowNs;
}
