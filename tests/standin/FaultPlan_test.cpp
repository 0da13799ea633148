/*
 * Checks how a fault plan is read from text and when it strikes. The parser turns KIND:CALL, with
 * an optional method and delay, into a plan; a counter built from such a plan is then told of each
 * call and answers with the fault to apply, or None. The counter tests build their plans directly,
 * so they do not depend on the parser.
 */
#include "FaultPlan.h"

#include <QList>

#include <gtest/gtest.h>

namespace {
using Kind = FaultPlan::Kind;

struct PlanCase
{
    const char *text;
    bool valid;
    Kind kind;
    qint64 call;
    const char *method;
    qint64 delayMicros;
};

std::ostream &operator<<(std::ostream &os, const PlanCase &c)
{
    return os << '"' << c.text << '"';
}

class ParseFaultPlan : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(ParseFaultPlan, GivesThePlanOrAGermanError)
{
    const PlanCase &c = GetParam();
    QString error;
    const std::optional<FaultPlan> plan = parseFaultPlan(QString::fromUtf8(c.text), &error);
    // Must be an ASSERT: going on after a mismatch could read a plan that is not there.
    ASSERT_EQ(plan.has_value(), c.valid) << error.toStdString();
    // A refused text has no plan to compare, so the remaining fields of an invalid case are mere
    // fillers.
    if (!c.valid) {
        EXPECT_TRUE(error.contains(QStringLiteral("Ungültiger Fehlerplan"))) << error.toStdString();
        return;
    }
    EXPECT_EQ(plan->kind, c.kind);
    EXPECT_EQ(plan->call, c.call);
    EXPECT_EQ(plan->method, QString::fromUtf8(c.method));
    EXPECT_EQ(plan->delayMicros, c.delayMicros);
}

// Calls count from 1, so 0 and -2 are refused, as are an unknown kind, a missing or non-numeric
// call, a negative delay and a fifth field. An empty method field keeps the place of the delay:
// "kill-caller:9::1500" means call 9 of any method with 1500 microseconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFaultPlan,
    ::testing::Values(PlanCase{"error:1", true, Kind::Error, 1, "", 0},
                      PlanCase{"exit-before:250", true, Kind::ExitBefore, 250, "", 0},
                      PlanCase{"exit-after:3:NewsImport", true, Kind::ExitAfter, 3, "NewsImport", 0},
                      PlanCase{"kill-caller:9::1500", true, Kind::KillCaller, 9, "", 1500},
                      PlanCase{"delay:1:NewsGrpCount:2000000", true, Kind::Delay, 1, "NewsGrpCount", 2000000},
                      PlanCase{"error:0", false, Kind::None, 0, "", 0},
                      PlanCase{"error:-2", false, Kind::None, 0, "", 0},
                      PlanCase{"error", false, Kind::None, 0, "", 0},
                      PlanCase{"crash:4", false, Kind::None, 0, "", 0},
                      PlanCase{"error:x", false, Kind::None, 0, "", 0},
                      PlanCase{"kill-caller:1::-5", false, Kind::None, 0, "", 0},
                      PlanCase{"error:1:NewsImport:5:6", false, Kind::None, 0, "", 0}));

// Calls of other methods do not advance the count: the two NewsArtText calls are skipped, so the
// fourth call overall is the second NewsImport and hits. The third NewsImport shows that a plan
// strikes once.
TEST(FaultCounter, HitsOnlyTheNthCallOfTheNamedMethod)
{
    FaultCounter counter(FaultPlan{Kind::Error, 2, QStringLiteral("NewsImport"), 0});
    QList<Kind> hits;
    for (const char *method : {"NewsImport", "NewsArtText", "NewsArtText", "NewsImport", "NewsImport"})
        hits.append(counter.onCall(QString::fromLatin1(method)));
    EXPECT_EQ(hits, (QList<Kind>{Kind::None, Kind::None, Kind::None, Kind::Error, Kind::None}));
}

// With no method named, four different methods share one count, and the third call hits whatever
// it is.
TEST(FaultCounter, WithoutMethodCountsEveryCall)
{
    FaultCounter counter(FaultPlan{Kind::ExitAfter, 3, QString(), 0});
    QList<Kind> hits;
    for (const char *method : {"NewsGrpCount", "NewsGrpName", "NewsGrpOpen", "NewsArtNoMin"})
        hits.append(counter.onCall(QString::fromLatin1(method)));
    EXPECT_EQ(hits, (QList<Kind>{Kind::None, Kind::None, Kind::ExitAfter, Kind::None}));
}

// A default plan has the kind None, so a counter can be asked on each call even when no fault is
// wanted.
TEST(FaultCounter, EmptyPlanNeverHits)
{
    FaultCounter counter{FaultPlan{}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(counter.onCall(QStringLiteral("NewsGrpCount")), Kind::None);
}
} // namespace
