#include "ArticleGate.h"
#include "InnE2eTest.h"

#include <QDeadlineTimer>
#include <QThread>

#include <memory>

namespace {
constexpr int ArticlesPerSource = 40;
const QByteArrayList Sources = {"de.q1", "de.q2", "de.q3", "de.q4"};
constexpr int RunTimeoutMs = 300'000;

// A pass of 4 sources into two targets, 320 imports, interrupted once the
// first target holds this many copies: the bridge reaches INN through a
// gate that holds the next article back, so the pass waits there.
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
        m_gate = std::make_unique<ArticleGate>(inn().port(), "intern.eins", GetParam());
        ASSERT_NE(m_gate->port(), 0);
        writeBridgeConfig("port = " + QByteArray::number(m_gate->port()) + '\n');
        startBridge();
        installTrovale("[Settings]\nintern.eins=de.*\nintern.zwei=de.q1,de.q3,de.q4,de.q2\n");
    }

    void TearDown() override
    {
        InnE2eTest::TearDown();
        m_gate.reset();
    }

    // Starts trovale and waits until intern.eins holds `copies` articles and
    // the pass waits for the gate; answers false when the pass ended before.
    bool startAndWaitForCopies(QProcess &process, int copies)
    {
        startTrovale(process);
        const QDeadlineTimer deadline(RunTimeoutMs);
        while (!m_gate->waitUntilHolding(100)) {
            if (process.waitForFinished(0) || deadline.hasExpired())
                return false;
        }
        return inn().reader().group("intern.eins").count >= copies && process.state() != QProcess::NotRunning;
    }

    std::unique_ptr<ArticleGate> m_gate;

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
    m_gate->open();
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
    m_gate->open();

    expectCleanRunCompletesTheCopy();
}

// Early in the first pair, at the end of the first pair, deep in the second.
INSTANTIATE_TEST_SUITE_P(Copies, InnStopped, ::testing::Values(3, 40, 70));
INSTANTIATE_TEST_SUITE_P(Copies, TrovaleKilledOnInn, ::testing::Values(3, 40, 70));
} // namespace
