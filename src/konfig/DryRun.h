#pragma once

#include "app/PassWarnings.h"
#include "config/CopyMarks.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <optional>

class IniFile;
class NewsServer;

// What a pass would do now, found with the server's reading calls only:
// the groups each source hits, and for each pair its mark against the
// group's numbers and how many numbers a pass would fetch. Nothing is
// imported and no file written. Ziele is the table read from the file.
struct PairPlan
{
    QByteArray target;
    QByteArray group;
    qint32 lowest = 0;
    qint32 highest = 0;
    qint32 mark = 0;         // the number the pass starts after
    qint32 storedMark = -1;  // as stored; -1: none
    std::optional<MarkKeyRefusal> refusal; // the pass skips the pair
    qint32 toCopy() const { return refusal || highest <= mark ? 0 : highest - mark; }
};

struct DryRun
{
    QByteArrayList groups; // server order
    QList<PairPlan> pairs; // pass order: by group, then table order
    PassWarnings warnings;
};

DryRun planPass(IniFile &ini, NewsServer &server);

// The plan as German text: per target its sources with the groups they
// hit, and its pairs; then the warnings a pass would print.
QString dryRunText(const DryRun &plan, const QString &folder);

// Only the pairs whose mark lies above the group's highest number.
QString marksAboveText(const DryRun &plan, const QString &folder);
