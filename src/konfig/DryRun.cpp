/*
 * Works out what a copying pass would do at this moment and words it for the reader. planPass()
 * loads the target table into the global Ziele, takes the server's group list and builds one
 * PairPlan for each group and table row that the group feeds. The text functions work on that
 * result and ask the server nothing more. dryRunText() also walks Ziele itself, so it needs the
 * table as planPass() left it: a target renamed in between would lose its pairs in the text.
 */
#include "konfig/DryRun.h"

#include "app/GruppePasst.h"
#include "app/SourceIndex.h"
#include "client/NewsServer.h"
#include "config/ConfigState.h"
#include "config/Configuration.h"
#include "ini/IniFile.h"
#include "platform/Text8.h"

#include <QSet>

namespace {
constexpr qsizetype ShownGroups = 10;

struct Range
{
    qint32 lowest;
    qint32 highest;
};

Range rangeOf(NewsServer &server, const QByteArray &group)
{
    const qint32 handle = server.NewsGrpOpen(group);
    const Range range{server.NewsArtNoMin(handle), server.NewsArtNoMax(handle)};
    server.NewsGrpClose(handle);
    return range;
}

// The 0 and -1 only hold the places of mark and storedMark until the lines below fill them. The
// braces follow the field order of PairPlan, and four neighbours are qint32, so reordering those
// fields would swap values without a compile error.
PairPlan planPair(CopyMarks &marks, const QByteArray &target, const QByteArray &group, const Range &range)
{
    PairPlan pair{target, group, range.lowest, range.highest, 0, -1, marks.refusalOf(target, group)};
    const IniKey key = CopyMarks::keyOf(target, group);
    pair.storedMark = marks.storedMark(key).value_or(-1);
    pair.mark = marks.startMark(key, range.lowest);
    return pair;
}

QString hitGroupsText(const QByteArray &pattern, const QByteArrayList &groups)
{
    const SourcePattern read(pattern);
    QStringList hit;
    for (const QByteArray &group : groups) {
        // Matching uses the lowered name, while the list shows the group as the server spells it.
        if (read.hits(asciiLower(group)))
            hit.append(QString::fromLocal8Bit(group));
    }
    if (hit.isEmpty())
        return QStringLiteral("keine Gruppe");
    QString text = hit.mid(0, ShownGroups).join(QStringLiteral(", "));
    // With 13 hits the text names ten groups and ends in "und 3 weitere".
    if (hit.size() > ShownGroups)
        text += QStringLiteral(" und %1 weitere").arg(hit.size() - ShownGroups);
    return text;
}

QString pairText(const PairPlan &pair)
{
    const QString group = QString::fromLocal8Bit(pair.group);
    if (pair.refusal)
        return QStringLiteral("%1: wird übersprungen (die INI-Datei kann die Kopiermarke nicht speichern)").arg(group);
    const QString mark = pair.storedMark < 0 ? QStringLiteral("keine Marke")
                                             : QStringLiteral("Marke %1").arg(pair.storedMark);
    QString text = QStringLiteral("%1: %2, Gruppe %3 bis %4: %5 Artikel")
                       .arg(group, mark, QString::number(pair.lowest), QString::number(pair.highest),
                            QString::number(pair.toCopy()));
    // Such a pair counts 0 articles; with mark 900 and highest number 150 this addition tells why.
    if (pair.mark > pair.highest)
        text += QStringLiteral(" (Marke über der höchsten Nummer)");
    return text;
}
} // namespace

DryRun planPass(IniFile &ini, NewsServer &server)
{
    DryRun plan;
    LeseZiele(ini);
    server.NewsGrpNames(server.NewsGrpCount(), plan.groups);
    const SourceIndex index(Ziele);
    CopyMarks marks(ini);
    plan.warnings.start(Ziele);
    for (const QByteArray &group : plan.groups) {
        // Noted before the check below, so the warnings also hear of groups that feed no target.
        plan.warnings.noteGroup(group);
        const QList<size_t> rows = index.targetsFedBy(group);
        if (rows.isEmpty())
            continue;
        // Asked once per group and only when some target wants it: all rows share the same
        // numbers, and other groups are never opened.
        const Range range = rangeOf(server, group);
        for (const size_t row : rows) {
            const PairPlan pair = planPair(marks, Ziele[row].name, group, range);
            // A refused pair adds no mark warning but still enters the plan, so the text can show
            // it as skipped.
            if (!pair.refusal)
                plan.warnings.noteMark(pair.target, pair.group, pair.mark, pair.highest);
            plan.pairs.append(pair);
        }
    }
    return plan;
}

QString dryRunText(const DryRun &plan, const QString &folder)
{
    QString text = QStringLiteral("Der Server hat %1 Gruppen.\n").arg(plan.groups.size());
    qint64 articles = 0;
    QSet<QByteArray> targets;
    for (const Ziel &ziel : Ziele) {
        text += QStringLiteral("\nZiel %1\n").arg(QString::fromLocal8Bit(ziel.name));
        for (const QByteArray &entry : *ziel.quellen) {
            if (!entry.isEmpty())
                text += QStringLiteral("    Quelle %1: %2\n").arg(sourceDisplayText(entry), hitGroupsText(entry, plan.groups));
        }
        // The pairs are ordered by group, so each target searches the whole list for its own.
        for (const PairPlan &pair : plan.pairs) {
            if (pair.target != ziel.name)
                continue;
            text += QStringLiteral("    ") + pairText(pair) + QLatin1Char('\n');
            articles += pair.toCopy();
            // The set counts a target once, however many of its groups have something to copy.
            // Pairs with 150 - 120 = 30 and 12 numbers for one target give 42 articles in 1
            // target.
            if (pair.toCopy() > 0)
                targets.insert(pair.target);
        }
    }
    text += QStringLiteral("\nEin Lauf jetzt kopierte %1 Artikel in %2 %3 (Nummern ohne Artikel zählen mit).\n")
                .arg(QString::number(articles), QString::number(targets.size()),
                     targets.size() == 1 ? QStringLiteral("Ziel") : QStringLiteral("Ziele"));
    for (const QString &line : plan.warnings.lines(folder))
        text += line + QLatin1Char('\n');
    return text;
}

QString marksAboveText(const DryRun &plan, const QString &folder)
{
    QString text;
    for (const QString &line : plan.warnings.markLines(folder))
        text += line + QLatin1Char('\n');
    return text;
}
