/*
 * Checks the wording of the German summary line for given numbers and, separately, how PassCount
 * tallies the copies it is told about.
 */
#include "app/PassSummary.h"

#include <gtest/gtest.h>

namespace {

struct SummaryCase
{
    // Needs 64 bits, since one case passes 3000000000, above the 32-bit limit of 2147483647.
    qint64 articles;
    qsizetype targets;
    qsizetype skipped;
    const char *line;
};

class PassSummaryLine : public ::testing::TestWithParam<SummaryCase>
{
};

TEST_P(PassSummaryLine, SaysWhatThePassDidInGerman)
{
    const SummaryCase &c = GetParam();
    EXPECT_EQ(passSummaryLine(c.articles, c.targets, c.skipped).toStdString(), std::string(c.line));
}

// "Ziel" and "Paar" take the singular only at 1, so 0 reads "0 Ziele"; "Artikel" is the same in
// both forms.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PassSummaryLine,
    ::testing::Values(SummaryCase{12, 2, 0, "Trovale: 12 Artikel in 2 Ziele kopiert, 0 Paare übersprungen."},
                      SummaryCase{1, 1, 1, "Trovale: 1 Artikel in 1 Ziel kopiert, 1 Paar übersprungen."},
                      SummaryCase{0, 0, 3, "Trovale: 0 Artikel in 0 Ziele kopiert, 3 Paare übersprungen."},
                      SummaryCase{3000000000, 11, 21,
                                  "Trovale: 3000000000 Artikel in 11 Ziele kopiert, 21 Paare übersprungen."}));

// Four calls give 3 articles and 2 targets: "intern.eins" comes twice but counts once, and
// "intern.drei" has only an empty text, which adds to neither number.
TEST(PassCount, CountsArticlesWithTextAndEachTargetOnce)
{
    PassCount count;
    count.addCopy("intern.eins", "a\r\n");
    count.addCopy("intern.zwei", "b\r\n");
    count.addCopy("intern.eins", "c\r\n");
    count.addCopy("intern.drei", QByteArray()); // a number without article

    EXPECT_EQ(count.articles(), 3);
    EXPECT_EQ(count.targets(), 2);

    count.clear();
    EXPECT_EQ(count.articles(), 0);
    EXPECT_EQ(count.targets(), 0);
}

} // namespace
