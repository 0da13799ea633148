/*
 * Runs the whole copying pass against a fake news server and an INI file in a temporary folder,
 * and checks what it leaves behind: the calls made, the articles imported, the display's lines and
 * the copy marks under [Groups]. A test fills the fake world and writes the INI file before it
 * calls run(), because the configuration is read during the run. State of the walk, the
 * configuration and the display outlives a test, so the fixture resets it before and after. Later
 * fixtures let the server answer late, to show how calls overlap.
 */
#include "app/CopyingPass.h"

#include "app/PassSummary.h"
#include "app/PassWarnings.h"
#include "app/ProgressDisplay.h"
#include "app/SkippedPairs.h"
#include "client/GroupWalker.h"
#include "client/WalkState.h"
#include "config/Configuration.h"
#include "ini/IniFile.h"
#include "platform/Error.h"
#include "platform/ProcessFacts.h"
#include "support/FakeNewsServer.h"
#include "support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <sys/stat.h>

namespace {

constexpr qint32 Max32 = std::numeric_limits<qint32>::max();
constexpr qint32 Min32 = std::numeric_limits<qint32>::min();

// Writes its status calls as lines of text, so a test can compare them and their order in a single
// list. showHeldBackChanges leaves no line and shows only through its hook. The hooks let a test
// look at the server and the file in the middle of a run.
class RecordingDisplay : public ProgressDisplay
{
public:
    void StatusOeffnen(const QString &caption) override { log.append(QStringLiteral("open ") + caption); }
    void StatusSchliessen() override { log.append(QStringLiteral("close")); }
    void StatusGruppenBereich(qint32 minimum, qint32 maximum) override
    {
        log.append(QStringLiteral("groups %1..%2").arg(minimum).arg(maximum));
    }
    void StatusGruppenPosition(qint32 position) override { log.append(QStringLiteral("groups @%1").arg(position)); }
    void StatusArtikelBereich(qint32 minimum, qint32 maximum) override
    {
        log.append(QStringLiteral("articles %1..%2").arg(minimum).arg(maximum));
    }
    void StatusArtikelPosition(qint32 position) override
    {
        // Logged before the hook runs, so a hook that reads the log finds its own position as the
        // last line.
        log.append(QStringLiteral("articles @%1").arg(position));
        if (onArticlePosition)
            onArticlePosition(position);
    }
    void StatusText(const QByteArray &text) override { log.append(QStringLiteral("text ") + QString::fromUtf8(text)); }
    void showHeldBackChanges() override
    {
        if (onShowHeldBack)
            onShowHeldBack();
    }

    QStringList log;
    std::function<void()> onShowHeldBack;
    std::function<void(qint32)> onArticlePosition;
};

class CopyingPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetWalkState();
        resetConfigState();
        ASSERT_TRUE(dir.isValid());
        // run() is given no path of the INI file. This program path and iniPath() differ only in
        // the ending, trovale and trovale.ini, and have to be changed together.
        setProcessFacts({dir.filePath(QStringLiteral("trovale")), 0});
        setProgressDisplay(&display);
        world.installFactory();
    }

    void TearDown() override
    {
        setNewsServerFactory({});
        // The display is a member of the fixture, so the global pointer to it has to go before the
        // fixture does.
        setProgressDisplay(nullptr);
        resetWalkState();
        resetConfigState();
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("trovale.ini")); }

    void writeIni(const QByteArray &content)
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray iniContent() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    qint32 mark(const QByteArray &key) const
    {
        // -999 stands for a missing entry; no test stores that value as a mark. A new reader for
        // each question lets the hooks ask for marks while a run is under way.
        return IniFile(iniPath()).readNumber("Groups", key, -999);
    }

    // A whole batch walk with the real configuration reader and the pass.
    void run()
    {
        // Nothing is caught here, so a failure in any of the steps reaches the test as the
        // exception that was thrown.
        DurchlaufeGruppen({[](IniFile &ini) {
                               LeseKonfiguration(ini);
                               return Stapelbetrieb;
                           },
                           Anfangen, GruppeBearbeiten, Abschliessen});
    }

    ino_t iniInode() const
    {
        // Zeroed, so that a failed stat answers 0 and not a chance value.
        struct stat info {};
        ::stat(QFile::encodeName(iniPath()).constData(), &info);
        return info.st_ino;
    }

    // Opens and closes of the fake server, each pair of them for one group.
    int callsOf(const QString &method) const
    {
        int calls = 0;
        // The bracket belongs to the match, so a method whose name merely begins the same is not
        // counted.
        for (const QString &line : world.log)
            calls += line.startsWith(method + QLatin1Char('(')) ? 1 : 0;
        return calls;
    }

    QString skippedReport() const { return skippedPairs().report(iniPath()); }

    // Numbers of the articles imported into a target, from the fake's texts.
    QList<qint32> copiedInto(const QByteArray &target) const
    {
        QList<qint32> numbers;
        for (const auto &[group, text] : world.imported) {
            // A text reads "de.test article 101" and CR LF; split at blanks, field 2 is the number
            // with its line end, which trimmed() drops. A blank in the group's name would shift
            // the fields, so the tests with such names count through importsInto instead.
            if (group == target)
                numbers.append(text.split(' ').at(2).trimmed().toInt());
        }
        return numbers;
    }

    QTemporaryDir dir;
    FakeNewsWorld world;
    RecordingDisplay display;
};

TEST_F(CopyingPassTest, CopiesNewArticlesInOrderAndAdvancesTheMark)
{
    world.addGroup("de.comp.os.linux", 90, 103);
    // Mark 100 means that everything up to 100 is done, so 101 to 103 remain of the group's 90 to
    // 103. The status text and the bar's maximum show 103 - 100 + 1 = 4, one more than the
    // articles copied, and the bar therefore ends at 3 of 4.
    writeIni("[Settings]\nalt.sammlung=de.comp.*\n[Groups]\nalt.sammlung/de.comp.os.linux=100\n");

    run();

    const QStringList expectedDisplay = {
        QStringLiteral("open Trovales 1.3"),
        QStringLiteral("groups 0..1"),
        QStringLiteral("groups @0"),
        QStringLiteral("text de.comp.os.linux"),
        QStringLiteral("text de.comp.os.linux => alt.sammlung (4 P.)"),
        QStringLiteral("groups @1"),
        QStringLiteral("articles 0..4"),
        QStringLiteral("articles @1"),
        QStringLiteral("articles @2"),
        QStringLiteral("articles @3"),
        QStringLiteral("close"),
    };
    EXPECT_EQ(display.log, expectedDisplay);

    // Articles are loaded ahead of their imports, in a window that grows
    // by one with each article.
    const QStringList expectedCalls = {
        QStringLiteral("NewsGrpOpen(de.comp.os.linux)"),
        QStringLiteral("NewsArtNoMin(1)"),
        QStringLiteral("NewsArtNoMax(1)"),
        QStringLiteral("NewsArtText(1,101)"),
        QStringLiteral("NewsImport(alt.sammlung)"),
        QStringLiteral("NewsArtText(1,102)"),
        QStringLiteral("NewsArtText(1,103)"),
        QStringLiteral("NewsImport(alt.sammlung)"),
        QStringLiteral("NewsImport(alt.sammlung)"),
        QStringLiteral("NewsGrpClose(1)"),
    };
    // The comparison starts where the group is opened, so whatever the walk asked the server
    // before that does not matter here.
    EXPECT_EQ(world.log.mid(world.log.indexOf(QStringLiteral("NewsGrpOpen(de.comp.os.linux)")), 10),
              expectedCalls);
    EXPECT_EQ(copiedInto("alt.sammlung"), (QList<qint32>{101, 102, 103}));
    EXPECT_EQ(world.importFlags.value(0), qMakePair(true, false));
    EXPECT_EQ(world.imported.value(0).second, QByteArray("de.comp.os.linux article 101\r\n"));
    EXPECT_EQ(mark("alt.sammlung/de.comp.os.linux"), 103);
}

// What a stored mark does to a pair whose group holds articles 5 to 7.
struct MarkCase
{
    const char *name;
    const char *stored; // nullptr: no entry
    QList<qint32> copied;
    // The highest number minus the mark plus 1, where a mark below 4, the number before the
    // lowest, counts as 4. Stored 7 gives 7 - 7 + 1 = 1, stored 12 gives -4, and no entry gives 7
    // - 4 + 1 = 4.
    qint32 count;       // N in the status text and the bar's maximum
};

class CopyingPassMarkTest : public CopyingPassTest, public ::testing::WithParamInterface<MarkCase>
{
};

TEST_P(CopyingPassMarkTest, CopiesAboveTheMarkAndStoresTheHighestNumber)
{
    const MarkCase &c = GetParam();
    world.addGroup("de.test", 5, 7);
    QByteArray ini = "[Settings]\nziel=de.test\n[Groups]\n";
    if (c.stored)
        ini += "ziel/de.test=" + QByteArray(c.stored) + "\n";
    writeIni(ini);

    run();

    EXPECT_EQ(copiedInto("ziel"), c.copied);
    EXPECT_TRUE(display.log.contains(QStringLiteral("text de.test => ziel (%1 P.)").arg(c.count)));
    EXPECT_TRUE(display.log.contains(QStringLiteral("articles 0..%1").arg(c.count)));
    // The mark ends at 7 in each case, also when it stood higher: a stored 12 comes down to 7, so
    // that an article 8 arriving later is above the mark and not passed over.
    EXPECT_EQ(mark("ziel/de.test"), 7);
}

// Text that is no number, and an empty value, act like a missing entry and copy the whole group.
// 0x5 on the other hand is read as 5, which leaves 6 and 7. The marks -3 and 1 lie below the group
// and copy no more than it holds.
INSTANTIATE_TEST_SUITE_P(
    Marks, CopyingPassMarkTest,
    ::testing::Values(MarkCase{"missing", nullptr, {5, 6, 7}, 4},
                      MarkCase{"equalToHighest", "7", {}, 1},
                      MarkCase{"oneAboveHighest", "8", {}, 0},
                      MarkCase{"farAboveHighest", "12", {}, -4},
                      MarkCase{"belowLowest", "1", {5, 6, 7}, 4},
                      MarkCase{"negative", "-3", {5, 6, 7}, 4},
                      MarkCase{"unreadable", "sechs", {5, 6, 7}, 4},
                      MarkCase{"empty", "", {5, 6, 7}, 4},
                      MarkCase{"hex", "0x5", {6, 7}, 3},
                      MarkCase{"justBelowLowest", "4", {5, 6, 7}, 4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CopyingPassTest, EmptyGroupWritesItsMarkToo)
{
    // An empty group has its highest number one below its lowest, here 0 and 1. The count is then
    // 0 - 0 + 1 = 1, and mark 0 is written although nothing was copied.
    world.addGroup("de.leer", 1, 0);
    writeIni("[Settings]\nziel=de.leer\n");
    run();
    EXPECT_TRUE(world.imported.isEmpty());
    EXPECT_TRUE(display.log.contains(QStringLiteral("text de.leer => ziel (1 P.)")));
    EXPECT_EQ(mark("ziel/de.leer"), 0);
}

TEST_F(CopyingPassTest, HighestPossibleNumberIsCopiedWithoutOverflow)
{
    world.addGroup("de.hoch", Max32 - 2, Max32);
    // The mark is two below the largest 32-bit number, so two articles are left. The pass has to
    // stop at the last one without forming the number after it, which does not fit into 32 bits.
    writeIni("[Settings]\nziel=de.hoch\n[Groups]\nziel/de.hoch=2147483645\n");
    run();
    EXPECT_EQ(copiedInto("ziel"), (QList<qint32>{Max32 - 1, Max32}));
    EXPECT_EQ(mark("ziel/de.hoch"), Max32);
}

// Mark arithmetic that leaves the 32-bit range ends the run; the pairs done
// before keep their marks and the failing pair's mark stays as it was.
TEST_F(CopyingPassTest, MarkArithmeticOverflowEndsTheRun)
{
    // Without an entry the mark starts at the lowest number minus 1. For a group that begins at
    // -2147483648 that would be -2147483649, which 32 bits cannot hold.
    const struct
    {
        const char *name;
        qint32 min;
        qint32 max;
        const char *stored;
    } cases[] = {
        {"lowestAtSmallestNumber", Min32, Min32 + 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what SetUp does between tests has to be done by hand
        // between rounds.
        resetWalkState();
        resetConfigState();
        world.groups.clear();
        world.imported.clear();
        // This group comes first and is finished before the failing one is reached; its mark 2
        // shows that the exception takes back nothing already stored.
        world.addGroup("de.fertig", 1, 2);
        world.addGroup("de.kaputt", c.min, c.max);
        QByteArray ini = "[Settings]\nziel=de.fertig,de.kaputt\n[Groups]\n";
        if (c.stored)
            ini += "ziel/de.kaputt=" + QByteArray(c.stored) + "\n";
        writeIni(ini);
        display.log.clear();

        EXPECT_THROW(run(), IntegerOverflow);
        EXPECT_EQ(mark("ziel/de.fertig"), 2);
        EXPECT_EQ(mark("ziel/de.kaputt"), c.stored ? Max32 : -999);
        // The exception leaves the walk before its finishing step, so the display is never told to
        // close.
        EXPECT_FALSE(display.log.contains(QStringLiteral("close")));
    }
}

// A mark of 2147483647 has no next number. At a full group there is
// nothing more to copy; above a group's highest number it is any mark
// above it. Either way the pass goes on with the groups after it, and
// names the pair.
TEST_F(CopyingPassTest, AMarkAtTheLargestNumberCopiesNothingAndThePassGoesOn)
{
    world.addGroup("de.voll", Max32 - 1, Max32);
    world.addGroup("de.neu", 1, 3);
    world.addGroup("de.weiter", 1, 2);
    // de.voll is marked at its own highest number. de.neu holds only 1 to 3, so the same mark is
    // far above it. de.weiter has no mark and shows whether the pass gets past the other two.
    writeIni("[Settings]\nziel=de.*\n[Groups]\nziel/de.voll=2147483647\nziel/de.neu=2147483647\n");

    run();

    // These two come from de.weiter alone; had de.neu been copied from its start, 1, 2 and 3 would
    // stand before them.
    EXPECT_EQ(copiedInto("ziel"), (QList<qint32>{1, 2}));
    EXPECT_EQ(mark("ziel/de.voll"), Max32);
    // The mark falls to the group's highest number, so the next run finds an ordinary mark and
    // copies from 4 on.
    EXPECT_EQ(mark("ziel/de.neu"), 3);
    EXPECT_EQ(mark("ziel/de.weiter"), 2);
    EXPECT_TRUE(display.log.contains(QStringLiteral("text de.voll => ziel (1 P.)")));
    EXPECT_TRUE(display.log.contains(QStringLiteral("close")));
    const QStringList lines = passWarnings().lines(QStringLiteral("/opt/app"));
    // ASSERT and not EXPECT, because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Gruppe „de.voll“ hat die höchste mögliche Artikelnummer 2147483647")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Kopiermarke 2147483647 von Ziel „ziel“, Gruppe „de.neu“")))
        << lines[1].toStdString();
}

TEST_F(CopyingPassTest, OneGroupFeedsTwoTargetsOneAfterAnother)
{
    world.addGroup("de.test", 1, 4);
    // The targets start from different marks, 2 and 0, so the first gets articles 3 and 4 and the
    // second all four. A mark shared between them would show as a shorter second list.
    writeIni("[Settings]\nerstes=de.*\nzweites=de.test\n[Groups]\nerstes/de.test=2\nzweites/de.test=0\n");

    run();

    EXPECT_EQ(copiedInto("erstes"), (QList<qint32>{3, 4}));
    EXPECT_EQ(copiedInto("zweites"), (QList<qint32>{1, 2, 3, 4}));
    QByteArrayList order;
    for (const auto &imported : world.imported)
        order.append(imported.first);
    EXPECT_EQ(order, (QByteArrayList{"erstes", "erstes", "zweites", "zweites", "zweites", "zweites"}));
    // Each article is loaded again for each target.
    EXPECT_EQ(world.log.count(QStringLiteral("NewsArtText(1,3)")), 2);
    // The group stays open across both targets, while the group bar is set to position 1 once more
    // for the second of them.
    EXPECT_EQ(world.log.count(QStringLiteral("NewsGrpOpen(de.test)")), 1);
    EXPECT_EQ(display.log.count(QStringLiteral("groups @1")), 2);
}

// What a run without a window reports: articles with text, and the targets
// that got one; a second run starts the count afresh.
TEST_F(CopyingPassTest, CountsTheCopiedArticlesAndTheTargetsTheyWentInto)
{
    world.addGroup("de.test", 1, 4);
    // Number 3 stays inside the group's range but has no article, so it is asked for and must not
    // be counted.
    world.groups[0].articles.remove(3);
    world.addGroup("de.leer", 1, 0);
    writeIni("[Settings]\nerstes=de.test\nzweites=de.*\ndrittes=de.leer\n[Groups]\nerstes/de.test=2\n");

    run();

    // erstes starts above mark 2 and finds a text only at 4, which makes 1. zweites takes 1, 2 and
    // 4, which makes 3.
    EXPECT_EQ(passCount().articles(), 1 + 3);
    // drittes takes only from the empty group and gets nothing, so it is not counted as a target.
    EXPECT_EQ(passCount().targets(), 2);

    run();

    // Nothing was reset between the runs, so the zeros show that the run itself clears the count.
    // The marks of the first run leave nothing new to copy.
    EXPECT_EQ(passCount().articles(), 0);
    EXPECT_EQ(passCount().targets(), 0);
}

TEST_F(CopyingPassTest, ProgressIsShownAfterAPairsLastArticleBeforeItsMarkIsWritten)
{
    world.addGroup("de.test", 1, 4);
    writeIni("[Settings]\nerstes=de.*\nzweites=de.test\n[Groups]\nerstes/de.test=2\n");
    QStringList seen;
    // Each call of the hook records how many articles are stored, the display's last line and both
    // marks in the file. An old mark beside a finished count proves that the display came before
    // the write.
    display.onShowHeldBack = [&] {
        seen.append(QStringLiteral("%1 copied, after %2, marks %3 %4")
                        .arg(world.imported.size())
                        .arg(display.log.last())
                        .arg(mark("erstes/de.test"))
                        .arg(mark("zweites/de.test")));
    };

    run();

    // The first pair copies 3 and 4, and its mark still reads 2. The second adds four more, which
    // makes 6; by then the first mark is 4, and the second has no entry yet.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2 copied, after articles @2, marks 2 -999"),
                                 QStringLiteral("6 copied, after articles @4, marks 4 -999")}));
}

// A mark the file holds already is not written, so nothing waits for the
// disk and nothing held back is shown at once.
TEST_F(CopyingPassTest, ProgressIsShownBeforeAMarkOnlyWhenTheFileChanges)
{
    world.addGroup("de.test", 1, 4);
    // All five targets end at mark 4. gleich holds exactly that already, while 04 is the same
    // number in other bytes and is therefore written anew, like the higher, the unreadable and the
    // missing mark.
    writeIni("[Settings]\ngleich=de.test\nhoeher=de.test\nanders=de.test\nunlesbar=de.test\nneu=de.test\n"
             "[Groups]\ngleich/de.test=4\nhoeher/de.test=9\nanders/de.test=04\nunlesbar/de.test=x\n");
    QStringList shownFor;
    display.onShowHeldBack = [&] {
        for (auto entry = display.log.crbegin(); entry != display.log.crend(); ++entry) {
            if (entry->startsWith(QStringLiteral("text "))) {
                // The line reads "text de.test => hoeher (0 P.)", so field 3, counted from 0, is
                // the target. Searching from the end finds the pair at work and not an earlier
                // one.
                shownFor.append(entry->section(QLatin1Char(' '), 3, 3));
                break;
            }
        }
    };

    run();

    EXPECT_EQ(shownFor, (QStringList{QStringLiteral("hoeher"), QStringLiteral("anders"),
                                     QStringLiteral("unlesbar"), QStringLiteral("neu")}));
    for (const QByteArray target : {"gleich", "hoeher", "anders", "unlesbar", "neu"})
        EXPECT_EQ(mark(target + "/de.test"), 4) << target.constData();
}

TEST_F(CopyingPassTest, ServerErrorMidwayKeepsFinishedPairsAndRetriesTheCurrentOne)
{
    world.addGroup("de.test", 1, 4);
    writeIni("[Settings]\nerstes=de.test\nzweites=de.test\n");
    world.failOn = QStringLiteral("NewsArtText(1,3)");
    world.log.clear();

    // The first pair fails at article 3: nothing is marked.
    EXPECT_THROW(run(), AutomationError);
    // Articles 1 and 2 are already in the target when the run fails. Without a mark the next run
    // stores them a second time: a failure may repeat articles but does not lose any.
    EXPECT_EQ(copiedInto("erstes"), (QList<qint32>{1, 2}));
    EXPECT_EQ(mark("erstes/de.test"), -999);

    // A clean run stores 1 and 2 again, then finishes both pairs.
    resetWalkState();
    // The run that failed never reached its finishing step, so what it left in memory is cleared
    // as for a new start.
    resetConfigState();
    world.failOn.clear();
    world.imported.clear();
    run();
    EXPECT_EQ(copiedInto("erstes"), (QList<qint32>{1, 2, 3, 4}));
    EXPECT_EQ(copiedInto("zweites"), (QList<qint32>{1, 2, 3, 4}));
    EXPECT_EQ(mark("erstes/de.test"), 4);
    EXPECT_EQ(mark("zweites/de.test"), 4);
}

TEST_F(CopyingPassTest, FailureOnTheSecondTargetKeepsTheFirstTargetsMark)
{
    world.addGroup("de.test", 1, 2);
    writeIni("[Settings]\nerstes=de.test\nzweites=de.test\n");
    world.failOn = QStringLiteral("NewsImport(zweites)");

    EXPECT_THROW(run(), AutomationError);
    // The first pair's mark is on disk before the second pair's imports can fail, so a new run
    // starts with the second target.
    EXPECT_EQ(mark("erstes/de.test"), 2);
    EXPECT_EQ(mark("zweites/de.test"), -999);
}

TEST_F(CopyingPassTest, GroupThatFeedsNothingIsOnlyNamed)
{
    world.addGroup("de.andere", 1, 3);
    world.addGroup("alt.sammlung", 1, 3);
    // alt.* matches alt.sammlung, which is the target itself, and the checks below show that a
    // group is not copied into itself. de.andere matches no pattern, and de.test is not on the
    // server.
    const QByteArray ini = "[Settings]\nalt.sammlung=alt.*,de.test\n";
    writeIni(ini);
    // A write of the same bytes keeps size and, within one tick of the
    // clock, the time too; a whole-file write gets a new inode.
    const ino_t before = iniInode();

    run();

    EXPECT_FALSE(world.log.contains(QStringLiteral("NewsGrpOpen(de.andere)")));
    EXPECT_FALSE(world.log.contains(QStringLiteral("NewsGrpOpen(alt.sammlung)")));
    // The group bar stays at 0 for groups that are only named, and no article bar appears.
    EXPECT_EQ(display.log, (QStringList{QStringLiteral("open Trovales 1.3"), QStringLiteral("groups 0..2"),
                                        QStringLiteral("groups @0"), QStringLiteral("text de.andere"),
                                        QStringLiteral("text alt.sammlung"), QStringLiteral("close")}));
    EXPECT_EQ(iniContent(), ini);
    // Equal bytes alone would not show a needless rewrite; a file replaced by a renamed copy would
    // have another inode.
    EXPECT_EQ(iniInode(), before);
}

TEST_F(CopyingPassTest, CopyMarksUseTheTargetAsConfiguredAndTheGroupAsReported)
{
    world.addGroup("De.Comp.X", 1, 1);
    writeIni("[Settings]\nAlt.Sammlung=de.comp.*\n");
    run();
    EXPECT_EQ(mark("Alt.Sammlung/De.Comp.X"), 1);
    // Reading the mark back does not prove its spelling, because the file takes keys that differ
    // only in letter case for one. The raw bytes do.
    EXPECT_TRUE(iniContent().contains("Alt.Sammlung/De.Comp.X=1")) << iniContent().constData();
}

TEST_F(CopyingPassTest, SecondRunCopiesNothingAndLeavesTheFileAsItWas)
{
    world.addGroup("de.test", 1, 3);
    writeIni("[Settings]\nziel=de.test\n");
    run();
    const QByteArray afterFirst = iniContent();

    resetWalkState();
    resetConfigState();
    world.imported.clear();
    run();
    EXPECT_TRUE(world.imported.isEmpty());
    // The stored mark 3 is the group's highest number already, so the second run has nothing to
    // write.
    EXPECT_EQ(iniContent(), afterFirst);
}

// Marks that cannot be stored would have the same articles copied on every
// run: such a run ends with the write error before the first copy, also
// where a write in place would have gone through (a writable file in a
// folder that is not), and a file without write bits binds root too.
struct UnstorableCase
{
    const char *label;
    mode_t fileMode;
    mode_t folderMode;
    // Permission bits do not hold root back from writing, so the cases that depend on them run the
    // pass without its rights.
    bool unprivileged;
};

void PrintTo(const UnstorableCase &c, std::ostream *os)
{
    *os << c.label;
}

class CopyingPassUnstorableTest : public CopyingPassTest, public ::testing::WithParamInterface<UnstorableCase>
{
};

TEST_P(CopyingPassUnstorableTest, RunEndsBeforeTheFirstCopy)
{
    world.addGroup("de.test", 1, 9);
    // The mark 9 is as long as the stored 5, so it could go in place.
    const QByteArray before = "[Settings]\nziel=de.test\n[Groups]\nziel/de.test=5\n";
    writeIni(before);
    handToUnprivileged(dir.path());
    ASSERT_EQ(::chmod(QFile::encodeName(iniPath()).constData(), GetParam().fileMode), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), GetParam().folderMode), 0);
    // Packs all that is checked into one byte string, so the direct call and runUnprivileged can
    // be compared with the same expectation: the error's text, the number of imports and the
    // display's lines.
    const auto attempt = [this] {
        QByteArray outcome;
        try {
            run();
        } catch (const Error &error) {
            outcome = error.text().toUtf8();
        }
        return outcome + '\n' + QByteArray::number(world.imported.size()) + '\n' + display.log.join(u',').toUtf8();
    };
    const QByteArray outcome = GetParam().unprivileged ? runUnprivileged(attempt) : attempt();
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // The 0 is the number of imports. Nothing follows the last line break because the display's
    // log is empty: the run ended before the display was even opened.
    EXPECT_EQ(outcome, QStringLiteral("Kann nicht nach %1 schreiben").arg(iniPath()).toUtf8() + "\n0\n");
    EXPECT_EQ(iniContent(), before);
}

// With a read-only file in a writable folder a renamed copy could still take its place, and with a
// writable file in a read-only folder a write in place would work. The pass refuses both, so
// neither way of writing alone decides.
INSTANTIATE_TEST_SUITE_P(Installations, CopyingPassUnstorableTest,
                         ::testing::Values(UnstorableCase{"readOnlyFile", 0444, 0755, true},
                                           UnstorableCase{"readOnlyFileForRoot", 0444, 0755, false},
                                           UnstorableCase{"readOnlyFolder", 0644, 0555, true}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(CopyingPassTest, FinishReleasesEverySourceList)
{
    world.addGroup("de.test", 1, 0);
    writeIni("[Settings]\na=de.test\nb=x\n");
    run();
    // Both entries are indexed below, hence ASSERT. The second target matches no group, and its
    // list has to be released as well.
    ASSERT_EQ(Ziele.size(), 2u);
    EXPECT_EQ(Ziele[0].quellen, nullptr);
    EXPECT_EQ(Ziele[1].quellen, nullptr);
}

// Group names a hostile server may report. The pass sees them behind a
// well-formed group, so that a refused name shows that the pass goes on
// around it and nothing of its own is copied.
struct HostileName
{
    const char *name;
    // A byte array and not a C string, because one of the names holds a zero byte in its middle.
    QByteArray group;
    bool refused; // else copied and marked like any other group
};

std::ostream &operator<<(std::ostream &os, const HostileName &c)
{
    return os << c.name;
}

class CopyingPassHostileName : public CopyingPassTest, public ::testing::WithParamInterface<HostileName>
{
protected:
    // Looks for the whole group name at the start of the text, so names with blanks in them, which
    // copiedInto would split in the wrong place, are counted correctly.
    int importsInto(const QByteArray &target, const QByteArray &groupPrefix) const
    {
        int count = 0;
        for (const auto &[group, text] : world.imported)
            count += group == target && text.startsWith(groupPrefix + " article ") ? 1 : 0;
        return count;
    }
};

TEST_P(CopyingPassHostileName, NeverChangesTheFilesStructure)
{
    const HostileName &c = GetParam();
    // Articles 1 to 2, 1 to 3 and 1 to 1 give the three groups different marks, so a mark stored
    // under the wrong key would show.
    world.addGroup("de.gut", 1, 2);
    world.addGroup(c.group, 1, 3);
    world.addGroup("de.zuletzt", 1, 1);
    const QByteArray settings = "[Settings]\nziel=de.*\n";
    writeIni(settings);

    run();

    if (c.refused) {
        // The file is compared whole: a line break in a name that got through would add lines or a
        // second [Settings] here, even if the marks themselves read correctly.
        EXPECT_EQ(iniContent(), settings + "[Groups]\nziel/de.gut=2\nziel/de.zuletzt=1\n");
        EXPECT_EQ(importsInto("ziel", c.group), 0);
        // Only the two well-formed groups are opened; the refused name is turned away before the
        // server is asked for it.
        EXPECT_EQ(callsOf(QStringLiteral("NewsGrpOpen")), 2);
        EXPECT_EQ(callsOf(QStringLiteral("NewsGrpClose")), 2);
        EXPECT_TRUE(skippedReport().contains(QStringLiteral("Ziel „ziel“, Gruppe %1: ").arg(readableName(c.group))))
            << skippedReport().toStdString();
        return;
    }
    EXPECT_TRUE(skippedPairs().isEmpty()) << skippedReport().toStdString();
    EXPECT_EQ(iniContent(), settings + "[Groups]\nziel/de.gut=2\nziel/" + c.group + "=3\nziel/de.zuletzt=1\n");
    const IniFile ini(iniPath());
    // Reading the key names back shows that the file still splits where it should: the accepted
    // name stays one key of [Groups], with its brackets, semicolon or comma inside, and [Settings]
    // gains nothing.
    EXPECT_EQ(ini.readKeyNames("Groups"), (QByteArrayList{"ziel/de.gut", "ziel/" + c.group, "ziel/de.zuletzt"}));
    EXPECT_EQ(ini.readKeyNames("Settings"), QByteArrayList{"ziel"});
    EXPECT_EQ(mark("ziel/" + c.group), 3);
    EXPECT_EQ(importsInto("ziel", c.group), 3);
}

// Refused are names with a line break, a zero byte or an equals sign, and those that end in a
// blank or a tab. A blank inside is accepted, and so are brackets after the start, bytes that are
// not UTF-8 and a name of 64 KiB. The explicit length 6 keeps the zero byte and the y after it,
// which a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(
    Names, CopyingPassHostileName,
    ::testing::Values(HostileName{"carriageReturn", "de.x\r[Settings]", true},
                      HostileName{"lineFeed", "de.x\n[Settings]\nziel", true},
                      HostileName{"nul", QByteArray("de.x\0y", 6), true},
                      HostileName{"equals", "de.x=99", true},
                      HostileName{"blankAtTheEnd", "de.x ", true},
                      HostileName{"tabAtTheEnd", "de.x\t", true},
                      HostileName{"sectionInside", "de.[Settings]", false},
                      HostileName{"closingBracket", "de.x]", false},
                      HostileName{"semicolon", "de.;x", false},
                      HostileName{"comma", "de.x,;de.gut", false},
                      HostileName{"blankInside", "de.x y", false},
                      HostileName{"notUtf8", "de.\xff\xfe", false},
                      HostileName{"longName", "de." + QByteArray(64 * 1024, 'x'), false}),
    [](const auto &info) { return std::string(info.param.name); });

// Names that no source pattern can match: no crash, nothing written.
TEST_F(CopyingPassTest, UnmatchableHostileNamesAreOnlyNamed)
{
    // None of these begins with "de.", so the pattern de.* matches none: a blank, a line feed or a
    // zero byte stands before it, or it is missing altogether. The name of 64 KiB of opening
    // brackets also tries the matching with a long input.
    for (const QByteArray &name : {QByteArray(), QByteArray(" de.x"), QByteArray("\nde.x"),
                                   QByteArray(64 * 1024, '['), QByteArray("\0de.x", 5)})
        world.addGroup(name, 1, 2);
    const QByteArray ini = "[Settings]\nziel=de.*\n";
    writeIni(ini);

    run();

    EXPECT_TRUE(world.imported.isEmpty());
    EXPECT_EQ(iniContent(), ini);
}

// Two pairs whose keys the file would take for one: the second is skipped
// before its group is opened, the first pair's mark stays its own, and
// the groups after it are copied as usual.
struct KeyClash
{
    const char *name;
    QByteArrayList groups;
    QByteArray settings;
    QByteArray marks; // [Groups] after the run
    QByteArray skippedTarget;
    QByteArray skippedGroup;
};

std::ostream &operator<<(std::ostream &os, const KeyClash &c)
{
    return os << c.name;
}

class CopyingPassKeyClash : public CopyingPassTest, public ::testing::WithParamInterface<KeyClash>
{
};

TEST_P(CopyingPassKeyClash, SecondPairIsSkippedBeforeItsGroupIsOpened)
{
    const KeyClash &c = GetParam();
    for (const QByteArray &group : c.groups)
        world.addGroup(group, 1, 3);
    writeIni("[Settings]\n" + c.settings);

    run();

    EXPECT_EQ(iniContent(), "[Settings]\n" + c.settings + "[Groups]\n" + c.marks);
    // Each group feeds one target and holds three articles, and one pair is skipped: three groups
    // give 3 * (3 - 1) = 6 imports.
    EXPECT_EQ(world.imported.size(), 3 * (c.groups.size() - 1));
    EXPECT_FALSE(world.log.contains(QStringLiteral("NewsGrpOpen(%1)").arg(QString::fromUtf8(c.skippedGroup))));
    EXPECT_EQ(callsOf(QStringLiteral("NewsGrpOpen")), callsOf(QStringLiteral("NewsGrpClose")));
    EXPECT_TRUE(skippedReport().contains(
        QStringLiteral("Ziel %1, Gruppe %2: ").arg(readableName(c.skippedTarget), readableName(c.skippedGroup))))
        << skippedReport().toStdString();
}

// In the first case the keys differ only in letter case. In the second, target ziel with group
// de.x/y and target ziel/de.x with group y both make the key ziel/de.x/y. The pair that comes
// first keeps the key.
INSTANTIATE_TEST_SUITE_P(
    Clashes, CopyingPassKeyClash,
    ::testing::Values(KeyClash{"letterCase", {"de.test", "DE.Test", "de.zuletzt"}, "ziel=de.*\n",
                               "ziel/de.test=3\nziel/de.zuletzt=3\n", "ziel", "DE.Test"},
                      KeyClash{"slashMovesTheSplit", {"de.x/y", "y", "de.zuletzt"}, "ziel=de.*\nziel/de.x=y\n",
                               "ziel/de.x/y=3\nziel/de.zuletzt=3\n", "ziel/de.x", "y"}),
    [](const auto &info) { return std::string(info.param.name); });

// Every pair whose mark cannot be stored is skipped and named; every other
// pair is copied, and no group is left open.
TEST_F(CopyingPassTest, SkippedPairsNeitherStopThePassNorLeaveAGroupOpen)
{
    // de.x=1 is refused for its equals sign, and de.test because de.Test before it holds the key
    // in another letter case. Three groups of two articles remain, which gives the 6 imports and
    // the 3 opens and closes below.
    for (const QByteArray &group : {QByteArray("de.a"), QByteArray("de.x=1"), QByteArray("de.Test"),
                                    QByteArray("de.test"), QByteArray("de.z")})
        world.addGroup(group, 1, 2);
    writeIni("[Settings]\nziel=de.*\n");

    run();

    EXPECT_EQ(iniContent(), "[Settings]\nziel=de.*\n[Groups]\nziel/de.a=2\nziel/de.Test=2\nziel/de.z=2\n");
    EXPECT_EQ(world.imported.size(), 6);
    EXPECT_EQ(callsOf(QStringLiteral("NewsGrpOpen")), 3);
    EXPECT_EQ(callsOf(QStringLiteral("NewsGrpClose")), 3);
    EXPECT_TRUE(display.log.endsWith(QStringLiteral("close")));
    const QString report = skippedReport();
    EXPECT_TRUE(report.startsWith(QStringLiteral("2 Paare wurden übersprungen"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Ziel „ziel“, Gruppe „de.x=1“: die INI-Datei kann den Schlüssel "
                                               "„ziel/de.x=1“ nicht speichern: er enthält ein Gleichheitszeichen.")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Ziel „ziel“, Gruppe „de.test“: die INI-Datei nimmt den Schlüssel "
                                               "„ziel/de.test“ für den von Ziel „ziel“, Gruppe „de.Test“")))
        << report.toStdString();
}

// One group feeds two targets whose keys are one to the file: the group
// is opened once, for the first target, and the second pair is skipped.
TEST_F(CopyingPassTest, SkippedPairLeavesTheOtherTargetOfItsGroup)
{
    world.addGroup("de.test", 1, 2);
    // The two targets differ only in the case of their first letter, so they are two entries for
    // the configuration but would share one mark.
    writeIni("[Settings]\nZiel=de.test\nziel=de.test\n");

    run();

    EXPECT_EQ(copiedInto("Ziel"), (QList<qint32>{1, 2}));
    EXPECT_TRUE(copiedInto("ziel").isEmpty());
    EXPECT_EQ(callsOf(QStringLiteral("NewsGrpOpen")), 1);
    EXPECT_EQ(callsOf(QStringLiteral("NewsGrpClose")), 1);
    EXPECT_TRUE(skippedReport().contains(QStringLiteral("Ziel „ziel“, Gruppe „de.test“: ")))
        << skippedReport().toStdString();
}

// A group whose only pair is skipped is not opened at all.
TEST_F(CopyingPassTest, GroupOfOnlySkippedPairsIsNotOpened)
{
    // The name ends in a blank, yet the pattern de.* matches it, so the group is refused for its
    // key and not for lack of a target.
    world.addGroup("de.x ", 1, 2);
    writeIni("[Settings]\nziel=de.*\n");

    run();

    EXPECT_TRUE(world.imported.isEmpty());
    EXPECT_EQ(callsOf(QStringLiteral("NewsGrpOpen")), 0);
    EXPECT_FALSE(display.log.contains(QStringLiteral("groups @1")));
    EXPECT_EQ(iniContent(), "[Settings]\nziel=de.*\n");
}

// The server reports one name twice: the same pair, the same key, the
// articles copied once.
TEST_F(CopyingPassTest, NameReportedTwiceIsOnePair)
{
    world.addGroup("de.test", 1, 3);
    world.addGroup("de.test", 1, 3);
    writeIni("[Settings]\nziel=de.*\n");

    run();

    EXPECT_EQ(world.imported.size(), 3);
    EXPECT_EQ(mark("ziel/de.test"), 3);
}

// Calls in flight: the server answers only when the pass waits for an
// answer, so that whatever the pass does before it waits shows.
class CopyingPassInFlightTest : public CopyingPassTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because it resets the shared state and installs the fake server
        // that is then told to answer late.
        CopyingPassTest::SetUp();
        world.answersLate = true;
    }

    QString failureOfRun()
    {
        // Only a server failure is turned into text; any other exception still fails the test. The
        // text for a run without failure equals no message a test expects.
        try {
            run();
        } catch (const AutomationError &error) {
            return error.text();
        }
        return QStringLiteral("<kein Fehler>");
    }
};

TEST_F(CopyingPassInFlightTest, AMarkIsWrittenOnlyAfterEveryImportOfItsPairIsAnswered)
{
    world.addGroup("de.test", 1, 40);
    writeIni("[Settings]\nerstes=de.test\nzweites=de.test\n[Groups]\nzweites/de.test=10\n");
    QStringList marksAtAnswers;
    // The hook reads both marks at the moment an answer is taken, so a mark written before its
    // pair's last answer would stand beside one of the calls.
    world.onAnswerTaken = [&](const QString &call) {
        if (call.startsWith(QStringLiteral("NewsImport")))
            marksAtAnswers.append(call + QLatin1Char(' ') + QString::number(mark("erstes/de.test")) + QLatin1Char(' ')
                                  + QString::number(mark("zweites/de.test")));
    };

    run();

    // erstes takes 40 articles and has no mark throughout. zweites starts above mark 10 and takes
    // 30; from its first answer on, the mark of erstes is 40 while its own still reads 10.
    const QStringList expected = QStringList(40, QStringLiteral("NewsImport(erstes) -999 10"))
        + QStringList(30, QStringLiteral("NewsImport(zweites) 40 10"));
    EXPECT_EQ(marksAtAnswers, expected);
    // Without more than one import under way the lists above would also fit a pass that waits
    // after each call, and the test would show nothing.
    EXPECT_GT(world.peakUnanswered.value(QStringLiteral("NewsImport")), 1);
    EXPECT_EQ(mark("erstes/de.test"), 40);
    EXPECT_EQ(mark("zweites/de.test"), 40);
}

TEST_F(CopyingPassInFlightTest, ImportsAreStoredInAscendingOrderPairAfterPair)
{
    world.addGroup("de.test", 1, 40);
    writeIni("[Settings]\nerstes=de.test\nzweites=de.test\n[Groups]\nzweites/de.test=10\n");
    run();
    QList<qint32> expected;
    for (qint32 n = 1; n <= 40; ++n)
        expected.append(n);
    EXPECT_EQ(copiedInto("erstes"), expected);
    // zweites starts above mark 10, so its list is the same one without the first ten numbers, 11
    // to 40.
    EXPECT_EQ(copiedInto("zweites"), expected.mid(10));
    QByteArrayList targets;
    for (const auto &imported : world.imported)
        targets.append(imported.first);
    EXPECT_EQ(targets, QByteArrayList(40, "erstes") + QByteArrayList(30, "zweites"));
}

// The article bar stands at the article being stored: every import before
// it has been sent, none after it, whatever was loaded ahead.
TEST_F(CopyingPassInFlightTest, TheArticleBarStandsAtTheArticleBeingStored)
{
    world.addGroup("de.test", 1, 40);
    writeIni("[Settings]\nziel=de.test\n");
    QStringList wrong;
    // The single pair starts at article 1, so position and number agree: at position 5 exactly
    // four imports must have reached the server.
    display.onArticlePosition = [&](qint32 position) {
        if (world.imported.size() != position - 1)
            wrong.append(QStringLiteral("@%1 after %2 imports").arg(position).arg(world.imported.size()));
    };
    run();
    EXPECT_EQ(wrong, QStringList());
    // Shows that the hook ran for each article; an empty list of wrong positions would mean little
    // otherwise.
    EXPECT_EQ(display.log.filter(QStringLiteral("articles @")).size(), 40);
    EXPECT_GT(world.peakUnanswered.value(QStringLiteral("NewsArtText")), 1);
}

// The first failure in the order of the calls decides the run's message,
// as if each call had waited for its answer; no later mark is written.
struct FirstFailureCase
{
    const char *name;
    // A call as the fake logs it; "#5" after it picks the fifth such call, since all imports into
    // one target look alike.
    QStringList failing;
    const char *message; // the call named by the run's error
    QList<qint32> storedAtLeast; // imports the server must have stored
};

void PrintTo(const FirstFailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class CopyingPassFirstFailureTest : public CopyingPassInFlightTest,
                                    public ::testing::WithParamInterface<FirstFailureCase>
{
};

TEST_P(CopyingPassFirstFailureTest, TheEarliestFailingCallEndsTheRun)
{
    const FirstFailureCase &c = GetParam();
    world.addGroup("de.test", 1, 40);
    // The finished pair starts above 30 and loads only 31 to 40, so the failures set for articles
    // 3 and 9 strike in the second pair. Its mark 40 shows what was complete before the failure.
    writeIni("[Settings]\nfertig=de.test\nziel=de.test\n[Groups]\nfertig/de.test=30\n");
    world.failOnEach = c.failing;

    EXPECT_EQ(failureOfRun(), QStringLiteral("Fehler im Server bei ") + QLatin1String(c.message));

    EXPECT_EQ(mark("fertig/de.test"), 40);
    EXPECT_EQ(mark("ziel/de.test"), -999);
    const QList<qint32> stored = copiedInto("ziel");
    // Only the beginning is compared. Imports already on their way behind a failed one may have
    // been stored too, so the list can be longer but must not lack these.
    EXPECT_EQ(stored.mid(0, c.storedAtLeast.size()), c.storedAtLeast);
    EXPECT_FALSE(display.log.contains(QStringLiteral("close")));
}

QList<qint32> numbers(qint32 first, qint32 last)
{
    // Both ends are included, and the list is empty when first is above last.
    QList<qint32> all;
    for (qint32 n = first; n <= last; ++n)
        all.append(n);
    return all;
}

// Done one at a time, the calls would be load 1, import 1, load 2 and so on. Import 5 then comes
// before load 9, so it names the error even if that load was sent ahead and failed sooner; load 3
// comes before import 5, so there the load does.
INSTANTIATE_TEST_SUITE_P(
    Calls, CopyingPassFirstFailureTest,
    ::testing::Values(
        FirstFailureCase{"load", {QStringLiteral("NewsArtText(1,9)")}, "NewsArtText(1,9)", numbers(1, 8)},
        FirstFailureCase{"import", {QStringLiteral("NewsImport(ziel)#5")}, "NewsImport(ziel)", numbers(1, 4)},
        FirstFailureCase{"importBeforeALoad",
                         {QStringLiteral("NewsImport(ziel)#5"), QStringLiteral("NewsArtText(1,9)")},
                         "NewsImport(ziel)",
                         numbers(1, 4)},
        FirstFailureCase{"loadBeforeAnImport",
                         {QStringLiteral("NewsArtText(1,3)"), QStringLiteral("NewsImport(ziel)#5")},
                         "NewsArtText(1,3)",
                         numbers(1, 2)}),
    [](const auto &info) { return std::string(info.param.name); });

// What goes ahead of its answers is bounded by count and by bytes: large
// articles go one or a few at a time, and a text larger than the bound
// still goes.
struct BoundCase
{
    const char *name;
    qsizetype articleBytes;
    qint32 articles;
    // These peaks are compared for equality, not as upper limits, so a pass that sent fewer calls
    // ahead than it may would fail as well.
    int mostLoads;
    int mostImports;
};

void PrintTo(const BoundCase &c, std::ostream *out)
{
    *out << c.name;
}

class CopyingPassBoundTest : public CopyingPassInFlightTest, public ::testing::WithParamInterface<BoundCase>
{
};

TEST_P(CopyingPassBoundTest, CallsAheadStayWithinTheirBounds)
{
    const BoundCase &c = GetParam();
    world.addGroup("de.test", 1, c.articles);
    // Taken by reference, so that the texts in the fake world themselves grow; the padding goes
    // behind the short text they already have.
    for (QByteArray &text : world.groups[0].articles)
        text.append(QByteArray(c.articleBytes, 'x'));
    writeIni("[Settings]\nziel=de.test\n");

    run();

    // Only the size is compared: with padding behind the line end the number in a text no longer
    // parses.
    EXPECT_EQ(copiedInto("ziel").size(), c.articles);
    EXPECT_EQ(world.peakUnanswered.value(QStringLiteral("NewsArtText")), c.mostLoads);
    EXPECT_EQ(world.peakUnanswered.value(QStringLiteral("NewsImport")), c.mostImports);
    // The bound is 4 MiB, or one whole text where that is larger. The 100 leaves room for the
    // short line in front of the padding.
    EXPECT_LE(world.peakImportBytes, qMax<qsizetype>(4 * 1024 * 1024, c.articleBytes + 100));
    EXPECT_EQ(mark("ziel/de.test"), c.articles);
}

// Small texts are held back by count, at 16. A text of 1 MiB has its short line on top, so four
// are just over 4 MiB and three go at a time. A text of 6 MiB exceeds the bound by itself and goes
// alone; a strict bound would never send it and the pass would stand still.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CopyingPassBoundTest,
    ::testing::Values(BoundCase{"small", 100, 60, 16, 16}, BoundCase{"oneMegabyte", 1024 * 1024, 12, 3, 3},
                      BoundCase{"largerThanTheBound", 6 * 1024 * 1024, 3, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
