#pragma once

#include "config/CopyMarks.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The pairs that a pass skipped because their marks could not be stored,
// and the one message that names them after the pass.
class SkippedPairs
{
public:
    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }

    // A pair given twice is kept once.
    void add(const QByteArray &target, const QByteArray &group, const MarkKeyRefusal &refusal);

    // Every skipped pair with target, group and reason, in German.
    QString report(const QString &iniPath) const;

private:
    struct Entry
    {
        QByteArray target;
        QByteArray group;
        MarkKeyRefusal refusal;
    };
    QList<Entry> m_entries;
};

// A name as a message shows it, in „“: UTF-8 as it is, control bytes,
// backslashes and bytes outside UTF-8 escaped (\r, \n, \t, \0, \xHH), so
// that a line break or an invisible byte in a name shows; a name of more
// than 200 characters is shortened, with its length in bytes.
QString readableName(const QByteArray &name);
