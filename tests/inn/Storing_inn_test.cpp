#include "ArticleGate.h"
#include "InnE2eTest.h"

#include <QDateTime>

#include <limits>
#include <memory>

namespace {
constexpr int RunTimeoutMs = 120'000;
constexpr int ArticlesPerSource = 3;
const QByteArrayList Sources = {"de.q1", "de.q2"};
const QByteArray Target = "intern.ziel";
const QByteArray Ini = "[Settings]\nintern.ziel=de.*\n";

// Runs of trovale through the bridge into one target, where the server
// remembers Message-IDs of articles it does not hold.
class InnStoring : public InnE2eTest
{
protected:
    void TearDown() override
    {
        InnE2eTest::TearDown();
        m_gate.reset();
    }

    // The bridge reaches INN through a gate that lets everything pass and
    // counts the commands.
    void startCountedBridge(const QByteArray &extraLines = {})
    {
        m_gate = std::make_unique<ArticleGate>(inn().port(), Target, std::numeric_limits<int>::max());
        ASSERT_NE(m_gate->port(), 0);
        writeBridgeConfig("port = " + QByteArray::number(m_gate->port()) + '\n' + extraLines);
        startBridge();
    }

    int sent(const QByteArray &command) { return m_gate->linesBeginningWith(command); }

    // INN with the sources full and the target empty, the bridge and
    // trovale ready.
    void startWithSourcesFed()
    {
        inn().createGroups(Sources + QByteArrayList{Target});
        inn().start();
        for (const QByteArray &source : Sources)
            feedSource(source, ArticlesPerSource);
        startCountedBridge();
        installTrovale(Ini);
    }

    // INN offers streaming, and the bridge stored by TAKETHIS.
    void expectStreamed()
    {
        EXPECT_GE(sent("TAKETHIS"), Sources.size() * ArticlesPerSource);
    }

    // Every source article is in the target once, after this run and the
    // next one.
    void expectRunCopiesAllOnce()
    {
        for (int run = 0; run < 2; ++run) {
            const ProcessResult result = runTrovale({}, RunTimeoutMs);
            ASSERT_TRUE(result.ok()) << result.describe().toStdString();
            expectExactCopy(Target, Sources);
        }
        EXPECT_EQ(inn().articles(Target).size(), Sources.size() * ArticlesPerSource);
    }

    void changeGroup(const QByteArray &group, const QByteArray &flag)
    {
        inn().runTool(QStringLiteral("ctlinnd"),
                      {QStringLiteral("changegroup"), QString::fromLatin1(group), QString::fromLatin1(flag)});
    }

    static QByteArray sourceDated(const QByteArray &group, int number, const QByteArray &date,
                                  const QByteArray &body = {})
    {
        return sourceArticle(group, number, body).replace("Date: Mon, 6 Jan 2020 10:00:00 +0100", "Date: " + date);
    }

private:
    std::unique_ptr<ArticleGate> m_gate;
};

struct TargetCase
{
    const char *name;
    const char *flag; // nullptr: the group is missing
    bool post;
    const char *said; // in trovale's message
};

std::ostream &operator<<(std::ostream &os, const TargetCase &c)
{
    return os << c.name;
}

class InnBrokenTarget : public InnStoring, public ::testing::WithParamInterface<TargetCase>
{
};

// The first run stores nothing and says what to change; once the user has
// changed it, the next run brings every article.
TEST_P(InnBrokenTarget, NextRunAfterTheFixCopiesEveryArticle)
{
    const TargetCase &c = GetParam();
    inn().createGroups(c.flag ? Sources + QByteArrayList{Target} : Sources);
    inn().start();
    if (c.flag)
        changeGroup(Target, c.flag);
    for (const QByteArray &source : Sources)
        for (int n = 1; n <= ArticlesPerSource; ++n)
            // POST takes header fields in UTF-8 only.
            inn().feed(c.post ? QString::fromLatin1(sourceArticle(source, n)).toUtf8() : sourceArticle(source, n));
    startCountedBridge(c.post ? "store = post\n" : "");
    installTrovale(Ini);

    const ProcessResult broken = runTrovale({}, RunTimeoutMs);
    EXPECT_EQ(broken.exitCode, 1) << broken.describe().toStdString();
    EXPECT_TRUE(broken.err.contains(c.said)) << broken.describe().toStdString();
    EXPECT_FALSE(broken.err.contains(c.flag ? "newgroup" : "changegroup")) << broken.describe().toStdString();
    if (c.flag) {
        EXPECT_TRUE(inn().articles(Target).isEmpty());
    }

    if (c.flag)
        changeGroup(Target, "y");
    else
        inn().createGroup(Target);
    expectRunCopiesAllOnce();
    if (!c.post)
        expectStreamed();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InnBrokenTarget,
    ::testing::Values(TargetCase{"missing", nullptr, false, "ctlinnd newgroup intern.ziel"},
                      TargetCase{"moderated", "m", false, "Kennzeichen m"},
                      TargetCase{"closed", "x", false, "Kennzeichen x"},
                      TargetCase{"moderatedByPost", "m", true, "Kennzeichen m"}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase
{
    const char *name;
    const char *setting; // in inn.conf, 0 when fixed
    const char *limit;
};

std::ostream &operator<<(std::ostream &os, const RefusalCase &c)
{
    return os << c.name;
}

class InnRefusedOnce : public InnStoring, public ::testing::WithParamInterface<RefusalCase>
{
};

// The server refuses the second article of de.q1 (too old, too big) and
// remembers its ID; after the setting is changed, the next run brings it.
TEST_P(InnRefusedOnce, NextRunAfterTheFixBringsTheArticle)
{
    const RefusalCase &c = GetParam();
    inn().createGroups(Sources + QByteArrayList{Target});
    inn().start();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1();
    for (const QByteArray &source : Sources) {
        for (int n = 1; n <= ArticlesPerSource; ++n) {
            const bool odd = source == "de.q1" && n == 2;
            if (!odd)
                inn().feed(sourceDated(source, n, now));
            else if (c.setting == QByteArray("artcutoff"))
                inn().feed(sourceArticle(source, n));
            else
                inn().feed(sourceDated(source, n, now, QByteArray(60'000, 'x') + "\r\n"));
        }
    }
    inn().stop();
    inn().setConfig(c.setting, c.limit);
    inn().start();
    startCountedBridge();
    installTrovale(Ini);

    const ProcessResult refused = runTrovale({}, RunTimeoutMs);
    EXPECT_EQ(refused.exitCode, 1) << refused.describe().toStdString();
    EXPECT_TRUE(refused.err.contains("de.q1:2")) << refused.describe().toStdString();
    EXPECT_TRUE(refused.err.contains(QByteArray(c.setting) + ": 0")) << refused.describe().toStdString();

    inn().stop();
    inn().setConfig(c.setting, "0");
    inn().start();
    expectRunCopiesAllOnce();
    expectStreamed();
}

INSTANTIATE_TEST_SUITE_P(Cases, InnRefusedOnce,
                         ::testing::Values(RefusalCase{"tooOld", "artcutoff", "10"},
                                           RefusalCase{"tooBig", "maxartsize", "20000"}),
                         [](const auto &info) { return std::string(info.param.name); });

// "Delete a mark to copy that group again": also after the target's copies
// were cancelled, whose IDs the server remembers.
TEST_F(InnStoring, CancelledCopiesComeAgainWhenTheMarksAreDeleted)
{
    startWithSourcesFed();
    const ProcessResult first = runTrovale({}, RunTimeoutMs);
    ASSERT_TRUE(first.ok()) << first.describe().toStdString();
    expectExactCopy(Target, Sources);

    for (const QByteArray &copy : inn().articles(Target))
        inn().cancel(NntpSession::header(copy, "Message-ID"));
    ASSERT_TRUE(inn().articles(Target).isEmpty());
    trovale().writeIni(Ini);

    expectRunCopiesAllOnce();
    expectStreamed();
}

// A server that does not let its peers stream: IHAVE, as before.
TEST_F(InnStoring, WithoutStreamingIhaveCopiesEveryArticleOnce)
{
    inn().forbidStreaming();
    startWithSourcesFed();

    expectRunCopiesAllOnce();
    EXPECT_EQ(sent("TAKETHIS"), 0);
    EXPECT_GE(sent("IHAVE"), Sources.size() * ArticlesPerSource);
}
} // namespace
