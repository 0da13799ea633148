#include "LongCopyTest.h"

#include <QDir>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>

namespace {
// TROVALE_FAULT_SEED replays a reported seed; TROVALE_FAULT_RUNS asks for
// more runs than the usual 20.
quint32 baseSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TROVALE_FAULT_SEED").toUInt(&ok);
    return ok ? seed : 20261217u;
}

int runCount()
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("TROVALE_FAULT_RUNS", &ok);
    return ok && runs > 0 ? runs : 20;
}

int messageCount(const QByteArray &err)
{
    return int(err.split('\n').count("Trovale"));
}

class InterruptedCopy : public LongCopyTest, public ::testing::WithParamInterface<int>
{
protected:
    quint32 seed() const { return baseSeed() + quint32(GetParam()); }

    // The pass's numbers of the calls in the order the stand-in receives
    // them in a clean pass, learnt once per process: reads go ahead of
    // their answers, so the stand-in's Nth call is not the pass's Nth.
    const QList<int> &received()
    {
        static QStringList methods;
        if (methods.isEmpty()) {
            recordStandinCalls();
            startStandin();
            const ProcessResult clean = runTrovale();
            if (!clean.ok())
                throw HarnessError(QStringLiteral("the learning pass failed: %1").arg(clean.describe()));
            for (const QByteArray &call : standinCalls())
                methods.append(QString::fromUtf8(call.split('\t').constFirst()));
            stopStandin(SIGTERM);
            QDir(store().dir()).removeRecursively();
            m_copy.fillByCopy(store());
            trovale().writeIni(m_copy.initialIni());
        }
        static const QList<int> numbers = m_copy.passNumbers(methods);
        return numbers;
    }

    QString receivedMethod(int call) { return m_copy.calls()[received()[call - 1] - 1].method; }

    // The INI file after the interrupted run is one of the states a pass
    // goes through, with at least `atLeast` pairs finished, and no mark
    // claims an article that is not in its target. Answers how many pairs
    // have their marks.
    int checkInterruptedRun(int atLeast, const TargetContents &contents)
    {
        const QByteArray ini = readIni();
        int finished = -1;
        for (int k = 0; k <= m_copy.pairs().size(); ++k) {
            if (ini == m_copy.iniAfter(k))
                finished = k;
        }
        EXPECT_GE(finished, atLeast) << "INI after the interrupted run:\n" << ini.toStdString();
        EXPECT_TRUE(ini.startsWith(m_copy.settings())) << ini.toStdString();
        for (int i = 0; i < finished; ++i) {
            const LongCopy::Pair &pair = m_copy.pairs()[i];
            EXPECT_EQ(contents.present(pair, m_sourceTexts[pair.source]), LongCopy::ArticlesPerSource)
                << "the mark of " << pair.key().toStdString() << " claims articles its target lacks";
        }
        return finished;
    }

    // After the clean run every article of every pair is in its target;
    // only the pair that was under way (the first without its mark) may
    // hold copies twice: the ones the interrupted run had stored.
    void checkCleanRun(int finished, const TargetContents &interrupted)
    {
        const ProcessResult clean = runTrovale();
        ASSERT_TRUE(clean.ok()) << clean.describe().toStdString();
        EXPECT_EQ(readIni(), m_copy.iniAfter(int(m_copy.pairs().size())));
        const TargetContents contents = TargetContents::read(store(), m_copy);
        for (int i = 0; i < m_copy.pairs().size(); ++i) {
            const LongCopy::Pair &pair = m_copy.pairs()[i];
            const QByteArrayList &texts = m_sourceTexts[pair.source];
            SCOPED_TRACE(pair.key().toStdString());
            EXPECT_EQ(contents.present(pair, texts), LongCopy::ArticlesPerSource) << "articles lost";
            const int storedBefore = interrupted.present(pair, texts) - pair.oldMark;
            EXPECT_EQ(contents.duplicates(pair, texts), i == finished ? storedBefore : 0);
        }
        for (const QByteArray &target : {QByteArray("intern.eins"), QByteArray("intern.zwei")})
            EXPECT_TRUE(contents.strangers(target, m_sourceTexts.values()).isEmpty()) << target.toStdString();
    }
};

using ServerFault = InterruptedCopy;
using TrovaleKilled = InterruptedCopy;

// The stand-in answers an error to one call, or ends at once before or
// after doing its work, at a random call of the pass.
TEST_P(ServerFault, OneMessageExitCodeOneAndNothingLostAfterACleanRun)
{
    QRandomGenerator random(seed());
    const QStringList kinds = {QStringLiteral("error"), QStringLiteral("exit-before"), QStringLiteral("exit-after")};
    const QString kind = kinds[int(seed() % quint32(kinds.size()))];
    const int call = int(random.bounded(qint64(1), qint64(m_copy.calls().size()) + 1));
    SCOPED_TRACE(QStringLiteral("seed %1: %2 at call %3 (%4)").arg(seed()).arg(kind).arg(call).arg(receivedMethod(call)).toStdString());
    startStandin({QStringLiteral("--fault"), QStringLiteral("%1:%2").arg(kind).arg(call)});

    const ProcessResult failed = runTrovale();
    EXPECT_EQ(failed.exitCode, 1) << failed.describe().toStdString();
    EXPECT_FALSE(failed.crashed);
    EXPECT_EQ(messageCount(failed.err), 1) << failed.err.toStdString();
    // Imports sent after the failing call may still be on their way into
    // the store: what the interrupted run left is read once the stand-in
    // has ended.
    stopStandin(SIGTERM);
    const TargetContents interrupted = TargetContents::read(store(), m_copy);
    // The first call that fails in the pass's order ends it: an error ends
    // it at its own call; a stand-in that ends leaves every call from this
    // one on without an answer.
    const int failing = kind == QLatin1String("error") ? received()[call - 1]
                                                       : LongCopy::firstNotReceived(received(), call - 1);
    const int expected = m_copy.pairsFinishedBefore(failing);
    EXPECT_EQ(checkInterruptedRun(expected, interrupted), expected);

    startStandin();
    checkCleanRun(expected, interrupted);
}

// The stand-in kills trovale a random moment after a random call: half of
// the time right after the last import of a pair, while its mark is written.
TEST_P(TrovaleKilled, IniStaysWholeAndNothingIsLostAfterACleanRun)
{
    QRandomGenerator random(seed());
    const int pair = int(random.bounded(qint64(m_copy.pairs().size())));
    // The stand-in answers no call after this one until the kill is done,
    // so any call but the last one stops the pass.
    const qint64 calls = m_copy.calls().size();
    const int call = random.bounded(2) == 0 ? int(received().indexOf(m_copy.lastCallOf(pair))) + 1
                                            : int(random.bounded(qint64(1), calls));
    const int delayMicros = int(random.bounded(1500));
    SCOPED_TRACE(QStringLiteral("seed %1: kill after call %2 (%3) and %4 us")
                     .arg(seed()).arg(call).arg(receivedMethod(call)).arg(delayMicros).toStdString());
    startStandin({QStringLiteral("--fault"), QStringLiteral("kill-caller:%1::%2").arg(call).arg(delayMicros)});

    const ProcessResult killed = runTrovale();
    EXPECT_TRUE(killed.crashed) << killed.describe().toStdString();
    stopStandin(SIGTERM);
    startStandin();
    // A kill within a whole-file write leaves its hidden temporary file
    // behind; it is never read, but worth counting.
    for (const QString &name : QDir(trovale().dir()).entryList({QStringLiteral(".trovale.ini.*")}, QDir::Hidden | QDir::Files))
        std::fprintf(stderr, "left behind: %s\n", qPrintable(name));
    const TargetContents interrupted = TargetContents::read(store(), m_copy);
    // Calls go in order, and a pair's mark is written before any call
    // after its last import: a pair whose calls all came before this one
    // has its mark.
    const int finished = checkInterruptedRun(
        m_copy.pairsFinishedBefore(LongCopy::firstNotReceived(received(), call - 1)), interrupted);
    checkCleanRun(finished, interrupted);
}

INSTANTIATE_TEST_SUITE_P(Runs, ServerFault, ::testing::Range(0, runCount()));
INSTANTIATE_TEST_SUITE_P(Runs, TrovaleKilled, ::testing::Range(0, runCount()));
} // namespace
