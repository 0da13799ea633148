#include "ArticleGate.h"
#include "InnE2eTest.h"
#include "PrivateBus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <atomic>
#include <thread>

#include <memory>

namespace {
constexpr int RunTimeoutMs = 300'000;
const QByteArrayList Sources = {"de.q1", "de.q2"};

QByteArray iniFor(const QByteArray &target)
{
    return "[Settings]\n" + target + "=de.*\n";
}

void expectOk(const ProcessResult &result)
{
    EXPECT_TRUE(result.ok()) << result.describe().toStdString();
}

std::string storageName(const ::testing::TestParamInfo<InnServer::Storage> &info)
{
    return info.param == InnServer::Storage::Timehash ? "timehash" : "tradspool";
}

// Keeps the stamp of tradspool's group map in the past while it lives
// (InnServer::backdateGroupMap), so that a reader that looked at the
// spool before a target's first article never sees that target.
class GroupMapBackdating
{
public:
    explicit GroupMapBackdating(const InnServer &inn)
        : m_thread([this, &inn] {
              while (m_running) {
                  inn.backdateGroupMap();
                  QThread::msleep(2);
              }
          })
    {
    }
    ~GroupMapBackdating()
    {
        m_running = false;
        m_thread.join();
    }

private:
    std::atomic<bool> m_running = true;
    std::thread m_thread;
};

// Runs of trovale through the bridge on INN with the storage method of the
// parameter, where the target was empty when a pass began, where another
// run stores the same articles at once, where the target is made anew or
// its flag changes mid-pass: every source article ends up in the target
// exactly once, and no run says it copied what the target lacks.
class InnExactlyOnce : public InnE2eTest, public ::testing::WithParamInterface<InnServer::Storage>
{
protected:
    void SetUp() override
    {
        InnE2eTest::SetUp();
        inn().setStorage(GetParam());
    }

    void TearDown() override
    {
        for (QProcess *process : {&m_secondBridge, &m_firstRun, &m_secondRun}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        InnE2eTest::TearDown();
        m_secondBus.reset();
        m_gate.reset();
    }

    void startWithSources(const QByteArrayList &targets, int articles)
    {
        inn().createGroups(Sources + targets);
        inn().start();
        for (const QByteArray &source : Sources)
            feedSource(source, articles);
    }

    // Two copies of trovale in folders of their own, with the same pair,
    // started together; the second talks to a bridge of its own on a
    // second bus when asked to.
    void runTwoAtOnce(const QByteArray &target, const QByteArrayList &sources, int round, bool twoBridges)
    {
        const QString folder = QStringLiteral("round%1-").arg(round);
        const TrovaleCopy first(buildBinDir(), path(folder + QStringLiteral("a")), iniFor(target));
        const TrovaleCopy second(buildBinDir(), path(folder + QStringLiteral("b")), iniFor(target));
        const qint64 group = optionsFor(baseEnvironment(), 0).processGroup;
        startTrovale(m_firstRun, first, trovaleEnvironment(), group);
        if (twoBridges)
            startTrovale(m_secondRun, second, secondBusEnvironment(true), m_secondBus->processGroup());
        else
            startTrovale(m_secondRun, second, trovaleEnvironment(), group);
        for (QProcess *run : {&m_firstRun, &m_secondRun}) {
            ASSERT_TRUE(run->waitForFinished(RunTimeoutMs));
            EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        }
        expectExactCopy(target, sources);
    }

    // A second private bus with a bridge of its own, both on the one INN.
    void startSecondBridge()
    {
        m_secondBus = std::make_unique<PrivateBus>();
        const QString dir = path(QStringLiteral("bus2"));
        QDir().mkpath(dir + QStringLiteral("/services"));
        m_secondBus->start(dir, dir + QStringLiteral("/services"), baseEnvironment());
        startBridge(m_secondBridge, secondBusEnvironment(false), m_secondBus->processGroup(),
                    path(QStringLiteral("bridge2.log")));
    }

    QProcessEnvironment secondBusEnvironment(bool forTrovale) const
    {
        QProcessEnvironment environment = forTrovale ? trovaleEnvironment() : baseEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_secondBus->address());
        return environment;
    }

    // The bridge reaches INN through a gate that holds the article after
    // the first `passing` ones for the target back.
    void startGatedBridge(const QByteArray &target, int passing)
    {
        m_gate = std::make_unique<ArticleGate>(inn().port(), target, passing);
        ASSERT_NE(m_gate->port(), 0);
        writeBridgeConfig("port = " + QByteArray::number(m_gate->port()) + '\n');
        startBridge();
    }

    // Starts trovale and waits until the gate holds an article back.
    bool startAndWaitAtTheGate(QProcess &process)
    {
        startTrovale(process);
        const QDeadlineTimer deadline(RunTimeoutMs);
        while (!m_gate->waitUntilHolding(100)) {
            if (process.waitForFinished(0) || deadline.hasExpired())
                return false;
        }
        return true;
    }

    std::unique_ptr<ArticleGate> m_gate;
    std::unique_ptr<PrivateBus> m_secondBus;
    QProcess m_secondBridge;
    QProcess m_firstRun;
    QProcess m_secondRun;
};

// One article in three sources of one target, which was empty when the
// pass began: the later offers are duplicates, and the lookup must see the
// copy the pass stored before, although a reader that looked at the spool
// before that store does not (tradspool). Each source holds that article
// alone, so that no read-ahead is under way at a lookup.
TEST_P(InnExactlyOnce, CrosspostedArticleIsCopiedOnce)
{
    const QByteArrayList sources = {"de.q1", "de.q2", "de.q3"};
    inn().createGroups(sources);
    inn().start();
    // Made while innd runs, as a user does: innd's start would have put
    // it into tradspool's group map at once.
    inn().createGroup("intern.ziel");
    inn().feed(sourceArticle("de.q1", 1).replace("Newsgroups: de.q1\r\n", "Newsgroups: de.q1,de.q2,de.q3\r\n"));
    startBridge();
    installTrovale(iniFor("intern.ziel"));

    const GroupMapBackdating backdating(inn());
    for (int run = 0; run < 2; ++run) {
        expectOk(runTrovale({}, RunTimeoutMs));
        expectExactCopy("intern.ziel", sources);
        EXPECT_EQ(inn().articles("intern.ziel").size(), 1);
    }
}

// Two runs with the same pairs at once, through one bridge and through two,
// each round into a target made empty just before: whichever stores an
// article first, the other finds it held and counts it, never a copy more.
// Sources of one article each leave no read-ahead under way at a lookup,
// and the group map's stamp is kept in the past, so that every reader
// that looked before the target's first article stays blind to it.
TEST_P(InnExactlyOnce, TwoRunsAtOnceCopyEachArticleOnce)
{
    QByteArrayList sources;
    for (int i = 1; i <= 30; ++i)
        sources.append("de.s" + QByteArray::number(i).rightJustified(2, '0'));
    inn().createGroups(sources);
    inn().start();
    for (const QByteArray &source : sources)
        feedSource(source, 1);
    startBridge();
    startSecondBridge();
    const GroupMapBackdating backdating(inn());
    const QByteArrayList targets = {"intern.r1", "intern.r2", "intern.r3", "intern.r4"};
    for (int round = 0; round < targets.size(); ++round) {
        inn().createGroup(targets[round]);
        runTwoAtOnce(targets[round], sources, round, round % 2 == 1);
    }
}

// The target's flag turns "j" while the pass waits at its 5th article:
// INN takes the rest but files it in junk. The pass must not claim those
// articles, and once the flag is back, the next run brings every one, once.
TEST_P(InnExactlyOnce, FlagChangedMidPassLosesNothing)
{
    startWithSources({"intern.ziel"}, 6);
    startGatedBridge("intern.ziel", 4);
    installTrovale(iniFor("intern.ziel"));

    QProcess pass;
    ASSERT_TRUE(startAndWaitAtTheGate(pass)) << "the pass ended before the gate";
    inn().changeGroup("intern.ziel", "j");
    m_gate->open();
    ASSERT_TRUE(pass.waitForFinished(RunTimeoutMs));
    const QByteArray err = pass.readAllStandardError();
    EXPECT_EQ(pass.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("Kennzeichen j")) << err.toStdString();
    EXPECT_TRUE(err.contains("ctlinnd changegroup intern.ziel y")) << err.toStdString();

    inn().changeGroup("intern.ziel", "y");
    for (int run = 0; run < 2; ++run) {
        expectOk(runTrovale({}, RunTimeoutMs));
        expectExactCopy("intern.ziel", Sources);
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, InnExactlyOnce,
                         ::testing::Values(InnServer::Storage::Tradspool, InnServer::Storage::Timehash), storageName);

using InnRecreatedTarget = InnExactlyOnce;

// timehash keeps the articles of a removed group, and HEAD finds them with
// an Xref that names the group: a target removed and made anew does not
// hold them. (tradspool refuses to store into such a group at all.)
TEST_P(InnRecreatedTarget, OldCopiesDoNotCountForTheNewTarget)
{
    startWithSources({"intern.ziel"}, 5);
    startBridge();
    installTrovale(iniFor("intern.ziel"));
    expectOk(runTrovale({}, RunTimeoutMs));
    expectExactCopy("intern.ziel", Sources);

    inn().removeGroup("intern.ziel");
    inn().createGroup("intern.ziel");
    // Some copies of de.q2 first, so that old numbers of de.q1 lie in the
    // new range, held by other articles.
    trovale().writeIni("[Settings]\nintern.ziel=de.q2\n");
    expectOk(runTrovale({}, RunTimeoutMs));
    trovale().writeIni(iniFor("intern.ziel"));
    for (int run = 0; run < 2; ++run) {
        expectOk(runTrovale({}, RunTimeoutMs));
        expectExactCopy("intern.ziel", Sources);
        EXPECT_EQ(inn().articles("intern.ziel").size(), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, InnRecreatedTarget, ::testing::Values(InnServer::Storage::Timehash), storageName);

using InnCopyHeaders = InnE2eTest;

// The source's own X-Original-Message-ID arrives as it was, beside the one
// the bridge adds for the rewritten ID.
TEST_F(InnCopyHeaders, OriginalMessageIdOfTheSourceStays)
{
    inn().createGroups({"de.q1", "intern.ziel"});
    inn().start();
    inn().feed(sourceArticle("de.q1", 1).replace("Date:", "X-Original-Message-ID: <vorher@example.org>\r\nDate:"));
    startBridge();
    installTrovale(iniFor("intern.ziel"));

    expectOk(runTrovale({}, RunTimeoutMs));

    const QList<QByteArray> copies = inn().articles("intern.ziel").values();
    ASSERT_EQ(copies.size(), 1);
    const QByteArray copy = copies.first();
    EXPECT_TRUE(copy.contains("\r\nX-Original-Message-ID: <vorher@example.org>\r\n")) << copy.toStdString();
    EXPECT_TRUE(copy.contains("\r\nX-Original-Message-ID: <1.de.q1@quelle.example.org>\r\n")) << copy.toStdString();
}
} // namespace
