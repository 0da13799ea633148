#pragma once

#include "config/ConfigState.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What a pass notices that would otherwise leave articles away without a
// word: a source pattern that hit no group of the server, a target without
// a source, and a pair whose mark lies above its group's highest number
// (the server was switched, or the group made anew). The pass feeds it;
// a run without a window prints its lines.
class PassWarnings
{
public:
    // Takes every include pattern of the table as not yet hit; a target
    // without one is noted at once.
    void start(const std::vector<Ziel> &ziele);

    // A group of the server's list (name as the server reports it).
    void noteGroup(const QByteArray &gruppenName);

    // The mark a pair starts from and the group's highest number; a mark
    // of 2147483647 at a group's highest number is a full group.
    void noteMark(const QByteArray &target, const QByteArray &group, qint32 mark, qint32 highest);

    // A source that fed nothing, or a target without a source: a fault of
    // the configuration that every pass would repeat.
    bool configurationFeedsNothing() const;

    // One German line per finding, in the order the pass met them; the
    // marks' lines name the command that resets them in folder.
    QStringList lines(const QString &folder) const;
    // The marks' lines alone.
    QStringList markLines(const QString &folder) const;

private:
    struct Pattern
    {
        QByteArray target;
        QByteArray pattern;
    };
    struct MarkAbove
    {
        QByteArray target;
        QByteArray group;
        qint32 mark;
        qint32 highest;
    };

    QList<QByteArray> m_targetsWithoutSource;
    QList<Pattern> m_unhit; // in table order
    QList<MarkAbove> m_marksAbove;
    QList<MarkAbove> m_fullGroups;
};

// The companion's command for a shell: bare where every byte is safe,
// else in single quotes.
QString shellWord(const QString &word);
