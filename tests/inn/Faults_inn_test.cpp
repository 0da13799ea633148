#include "InnE2eTest.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {
constexpr int ArticlesPerSource = 40;
const QByteArrayList Sources = {"de.q1", "de.q2", "de.q3", "de.q4"};
constexpr int RunTimeoutMs = 300'000;

// A pass of 4 sources into two targets, 320 imports, interrupted once the
// first target holds this many copies.
class InterruptedInnCopy : public InnE2eTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        InnE2eTest::SetUp();
        inn().createGroups(Sources + QByteArrayList{"intern.eins", "intern.zwei"});
        inn().start();
        for (const QByteArray &source : Sources)
            feedSource(source, ArticlesPerSource);
        startBridge();
        installTrovale("[Settings]\nintern.eins=de.*\nintern.zwei=de.q1,de.q3,de.q4,de.q2\n");
    }

    // Starts trovale and waits until intern.eins holds `copies` articles;
    // answers false when the pass ended before.
    bool startAndWaitForCopies(QProcess &process, int copies)
    {
        startTrovale(process);
        NntpSession reader = inn().reader();
        const QDeadlineTimer deadline(RunTimeoutMs);
        while (reader.group("intern.eins").count < copies) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return process.state() != QProcess::NotRunning;
    }

    // After one clean run every source article is in both targets exactly
    // once: the bridge's stable Message-IDs turn the second import of an
    // article into a refused duplicate.
    void expectCleanRunCompletesTheCopy()
    {
        const ProcessResult clean = runTrovale({}, RunTimeoutMs);
        ASSERT_TRUE(clean.ok()) << clean.describe().toStdString();
        expectExactCopy("intern.eins", Sources);
        expectExactCopy("intern.zwei", Sources);
        const QByteArray ini = readIni();
        for (const QByteArray &source : Sources) {
            EXPECT_TRUE(ini.contains("intern.eins/" + source + "=40\n")) << ini.toStdString();
            EXPECT_TRUE(ini.contains("intern.zwei/" + source + "=40\n")) << ini.toStdString();
        }
    }
};

using InnStopped = InterruptedInnCopy;
using TrovaleKilledOnInn = InterruptedInnCopy;

// INN shuts down under the running pass and comes back; the pass ends with
// one message or finishes, never with a crash.
TEST_P(InnStopped, CleanRunAfterwardsHoldsEveryArticleOnce)
{
    QProcess pass;
    ASSERT_TRUE(startAndWaitForCopies(pass, GetParam())) << "the pass ended before the stop";
    inn().stop();
    QThread::msleep(200);
    inn().start();
    ASSERT_TRUE(pass.waitForFinished(RunTimeoutMs));
    EXPECT_EQ(pass.exitStatus(), QProcess::NormalExit);
    const QByteArray err = pass.readAllStandardError();
    EXPECT_TRUE(pass.exitCode() == 0 || (pass.exitCode() == 1 && err.count("\n") >= 1)) << err.toStdString();

    expectCleanRunCompletesTheCopy();
}

TEST_P(TrovaleKilledOnInn, CleanRunAfterwardsHoldsEveryArticleOnce)
{
    QProcess pass;
    ASSERT_TRUE(startAndWaitForCopies(pass, GetParam())) << "the pass ended before the kill";
    pass.kill();
    pass.waitForFinished();

    expectCleanRunCompletesTheCopy();
}

// Early in the first pair, at the end of the first pair, deep in the second.
INSTANTIATE_TEST_SUITE_P(Copies, InnStopped, ::testing::Values(3, 40, 70));
INSTANTIATE_TEST_SUITE_P(Copies, TrovaleKilledOnInn, ::testing::Values(3, 40, 70));
} // namespace
