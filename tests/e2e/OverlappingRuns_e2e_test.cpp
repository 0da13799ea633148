#include "LongCopyTest.h"

#include <QFile>
#include <QProcess>

#include <csignal>

namespace {
// The stand-in holds its first answer back this long, so that the run that
// took the lock is still at work when the other one starts, however slow
// the machine is at starting programs.
constexpr qint64 HoldBackMicros = 4'000'000;

const QByteArray BusyLine = "Trovale: Ein anderer Lauf arbeitet schon mit dieser Installation (Sperre ";

class OverlappingRuns : public LongCopyTest
{
protected:
    void start(QProcess &run)
    {
        const ProcessOptions options = optionsFor(trovaleEnvironment(), DefaultTimeoutMs);
        run.setProgram(trovale().executable());
        run.setProcessEnvironment(options.environment);
        joinProcessGroup(run, options.processGroup);
        run.start();
    }

    static ProcessResult finish(QProcess &run)
    {
        ProcessResult result;
        result.timedOut = !run.waitForFinished(DefaultTimeoutMs);
        if (result.timedOut) {
            run.kill();
            run.waitForFinished();
        }
        result.crashed = !result.timedOut && run.exitStatus() == QProcess::CrashExit;
        result.exitCode = run.exitCode();
        result.out = run.readAllStandardOutput();
        result.err = run.readAllStandardError();
        return result;
    }

    // Every article of every pair is in its target exactly once, nothing
    // else is there, and every mark is written (none ahead of its target).
    void checkEverythingCopiedOnce()
    {
        EXPECT_EQ(readIni(), m_copy.iniAfter(int(m_copy.pairs().size())));
        const TargetContents contents = TargetContents::read(store(), m_copy);
        for (const LongCopy::Pair &pair : m_copy.pairs()) {
            SCOPED_TRACE(pair.key().toStdString());
            EXPECT_EQ(contents.present(pair, m_sourceTexts[pair.source]), LongCopy::ArticlesPerSource);
            EXPECT_EQ(contents.duplicates(pair, m_sourceTexts[pair.source]), 0);
        }
        for (const QByteArray &target : {QByteArray("intern.eins"), QByteArray("intern.zwei")})
            EXPECT_TRUE(contents.strangers(target, m_sourceTexts.values()).isEmpty()) << target.toStdString();
    }
};

// Two runs started together, as when a timer fires while someone starts
// the program: one copies, the other ends at once with one line and exit
// code 0, and no article lands twice.
TEST_F(OverlappingRuns, SecondRunEndsAtOnceAndNothingIsCopiedTwice)
{
    startStandin({QStringLiteral("--fault"),
                  QStringLiteral("delay:1:NewsGrpCount:%1").arg(HoldBackMicros)});

    QProcess first;
    QProcess second;
    start(first);
    start(second);
    const ProcessResult results[] = {finish(first), finish(second)};

    int busy = 0;
    for (const ProcessResult &result : results) {
        EXPECT_TRUE(result.ok()) << result.describe().toStdString();
        if (result.err.contains(BusyLine)) {
            ++busy;
            const QByteArray line = BusyLine + QFile::encodeName(trovale().iniPath())
                                    + ".lock); dieser Lauf endet, ohne zu kopieren.\n";
            EXPECT_EQ(result.err, line);
        }
    }
    EXPECT_EQ(busy, 1) << results[0].err.toStdString() << results[1].err.toStdString();
    checkEverythingCopiedOnce();

    // The lock went with the run that held it: the next run may work.
    const ProcessResult next = runTrovale();
    EXPECT_TRUE(next.ok()) << next.describe().toStdString();
    EXPECT_EQ(next.err.toStdString(), "Trovale: 0 Artikel in 0 Ziele kopiert, 0 Paare übersprungen.\n");
    checkEverythingCopiedOnce();
}

// A run killed while it holds the lock leaves no lock behind.
TEST_F(OverlappingRuns, KilledRunLeavesNoLockAndTheNextRunFinishesTheWork)
{
    startStandin({QStringLiteral("--fault"), QStringLiteral("kill-caller:40")});

    const ProcessResult killed = runTrovale();
    ASSERT_TRUE(killed.crashed) << killed.describe().toStdString();

    stopStandin(SIGTERM);
    startStandin();
    const ProcessResult next = runTrovale();
    EXPECT_TRUE(next.ok()) << next.describe().toStdString();
    EXPECT_FALSE(next.err.contains(BusyLine)) << next.err.toStdString();
    EXPECT_EQ(readIni(), m_copy.iniAfter(int(m_copy.pairs().size())));
}
} // namespace
