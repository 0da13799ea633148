#pragma once

#include <QHash>
#include <QString>

// The open group handles of a running server. Many may be open at once,
// from any client; each stays valid until NewsGrpClose, whoever calls it.
// Unknown handles raise AppError (InvalidHandle).
class HandleTable
{
public:
    qint32 open(const QString &group);
    QString group(qint32 handle) const;
    void close(qint32 handle);
    qsizetype size() const { return m_groups.size(); }

private:
    QHash<qint32, QString> m_groups;
    qint32 m_next = 1;
};
