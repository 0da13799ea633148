/*
 * Checks which groups feed a target, given source patterns that may name one group, a whole
 * hierarchy or an exclusion. Each test adds rows to the shared Ziele list and then asks
 * GruppePasst with a group and a row number, so the list has to be empty before the first row goes
 * in. The table cases also build a SourceIndex from the same rows and expect it to give the same
 * answer. Further tests cover several rows at once, patterns in changing order and a row without a
 * source list.
 */
#include "app/GruppePasst.h"

#include "app/SourceIndex.h"
#include "config/ConfigState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

// Appends at the end, so the row number to ask for is the number of rows added since the last
// reset: the first call makes row 0. Each row owns its own SourceList.
void addZiel(const QByteArray &name, const QByteArrayList &quellen)
{
    Ziele.push_back(Ziel{name, std::make_unique<SourceList>(quellen)});
}

// A leading ";" excludes and a trailing "*" covers a hierarchy. "de.comp.lang.c" fits "de.comp.*"
// but is taken out again by ";de.comp.lang.*", while "de.comp.os.linux" fits no exclusion and
// stays in.
const QByteArrayList sammlungQuellen{"de.comp.*", ";de.comp.lang.*", "de.misc", ";de.comp.os.unix"};

struct MatchCase
{
    const char *why;
    QByteArray target;
    QByteArrayList quellen;
    QByteArray group;
    bool expected;
};

// GoogleTest finds this operator through the namespace of MatchCase and prints a failing parameter
// with it; without it the report would show raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const MatchCase &c)
{
    return out << c.why << " [" << c.group.constData() << " -> " << c.target.constData() << "]";
}

class GruppePasstTable : public ::testing::TestWithParam<MatchCase>
{
protected:
    void SetUp() override { resetConfigState(); }
    void TearDown() override { resetConfigState(); }
};

TEST_P(GruppePasstTable, answers)
{
    const MatchCase &c = GetParam();
    addZiel(c.target, c.quellen);
    EXPECT_EQ(GruppePasst(c.group, 0), c.expected);
    // The index answers with the set of rows a group feeds. Row 0 is the only row here, so its
    // presence in the set has to equal the yes or no of GruppePasst.
    EXPECT_EQ(SourceIndex(Ziele).targetsFedBy(c.group).contains(0), c.expected);
}

// The dot before the star counts: "de.comp.*" asks for names starting with the eight characters
// "de.comp.", which the seven of "de.comp" cannot do. A target is never fed by its own group, even
// where "alt.*" would let it in.
const MatchCase worked[] = {
    {"hierarchy hits, no exclusion", "alt.sammlung", sammlungQuellen, "de.comp.os.linux", true},
    {"excluded hierarchy", "alt.sammlung", sammlungQuellen, "de.comp.lang.c", false},
    {"excluded group", "alt.sammlung", sammlungQuellen, "de.comp.os.unix", false},
    {"hierarchy text keeps its dot", "alt.sammlung", sammlungQuellen, "de.comp", false},
    {"group pattern", "alt.sammlung", sammlungQuellen, "de.misc", true},
    {"group pattern is no prefix", "alt.sammlung", sammlungQuellen, "de.misc.tests", false},
    {"group name lower-cased", "alt.sammlung", sammlungQuellen, "De.Comp.OS.Linux", true},
    {"own group", "alt.sammlung", sammlungQuellen, "alt.sammlung", false},
    {"own group despite alt.*", "alt.sammlung", {"alt.*"}, "alt.sammlung", false},
};
INSTANTIATE_TEST_SUITE_P(Worked, GruppePasstTable, ::testing::ValuesIn(worked));

// Only the group name is lowered, and only in its ASCII letters, so "DE.Misc" meets ";de.misc" but
// a pattern "De.misc" meets nothing. A bare "*" or ";*" has no text before the star and hits
// nothing. The UTF-8 bytes are written as hex escapes, which end at the first character that is no
// hex digit; a letter from a to f right after one would be swallowed.
const MatchCase edges[] = {
    {"only exclusions", "t", {";de.*", ";de.misc"}, "de.misc", false},
    {"only exclusions, other group", "t", {";de.*", ";de.misc"}, "alt.test", false},
    {"star alone", "t", {"*"}, "de.misc", false},
    {"star alone, one-letter group", "t", {"*"}, "x", false},
    {"semicolon alone excludes nothing", "t", {"de.*", ";"}, "de.misc", true},
    {"semicolon star excludes nothing", "t", {"de.*", ";*"}, "de.misc", true},
    {"empty patterns skipped", "t", {"", "de.misc", ""}, "de.misc", true},
    {"empty patterns only", "t", {"", ""}, "de.misc", false},
    {"empty source list", "t", {}, "de.misc", false},
    {"empty pattern in exclude pass", "t", {"de.*", "", ";de.misc"}, "de.misc", false},
    {"hierarchy without dot, same name", "t", {"de.comp*"}, "de.comp", true},
    {"hierarchy without dot, longer word", "t", {"de.comp*"}, "de.computer", true},
    {"hierarchy without dot, subgroup", "t", {"de.comp*"}, "de.comp.os", true},
    {"hierarchy without dot, shorter", "t", {"de.comp*"}, "de.com", false},
    {"target differs in case", "Alt.Sammlung", {"alt.*"}, "alt.sammlung", false},
    {"group differs in case from target", "alt.sammlung", {"alt.*"}, "ALT.Sammlung", false},
    {"exclusion before inclusion", "t", {";de.comp.lang.*", "de.comp.*"}, "de.comp.lang.c", false},
    {"exclusion before inclusion, other group", "t", {";de.comp.lang.*", "de.comp.*"}, "de.comp.os", true},
    {"excluded group before its hierarchy", "t", {";de.misc", "de.*"}, "de.misc", false},
    {"exclusion compares the lower-cased name", "t", {"de.*", ";de.misc"}, "DE.Misc", false},
    {"second include pattern hits", "t", {"alt.*", "de.misc"}, "de.misc", true},
    {"star inside is ordinary", "t", {"de.*.misc"}, "de.x.misc", false},
    {"star inside matches itself", "t", {"de.*.misc"}, "de.*.misc", true},
    {"excluded hierarchy with inner star", "t", {"de.*", ";de.*.x*"}, "de.*.xy", false},
    {"pattern with capitals never matches", "t", {"De.misc"}, "de.misc", false},
    {"pattern with capitals, same spelling", "t", {"De.misc"}, "De.misc", false},
    {"excluded pattern with capitals excludes nothing", "t", {"de.*", ";De.misc"}, "de.misc", true},
    {"non-ASCII letters are not lowered", "t", {"de.\xc3\x84rger"}, "DE.\xc3\x84rger", true},
    {"non-ASCII capital differs from small", "t", {"de.\xc3\xa4rger"}, "de.\xc3\x84rger", false},
    {"target differs in non-ASCII case", "de.\xc3\x84rger", {"de.*"}, "de.\xc3\xa4rger", true},
};
INSTANTIATE_TEST_SUITE_P(Edges, GruppePasstTable, ::testing::ValuesIn(edges));

// Fixture for tests that add their own rows; the reset on both sides keeps rows of one test from
// shifting the row numbers of the next.
class GruppePasstTest : public ::testing::Test
{
protected:
    void SetUp() override { resetConfigState(); }
    void TearDown() override { resetConfigState(); }
};

// The two rows have opposite sources, so an answer taken from the wrong row or from all rows
// together fails one of the four checks.
TEST_F(GruppePasstTest, asksTheNamedRowOnly)
{
    addZiel("alt.eins", {"de.misc"});
    addZiel("alt.zwei", {"de.comp.*"});

    EXPECT_TRUE(GruppePasst("de.misc", 0));
    EXPECT_FALSE(GruppePasst("de.misc", 1));
    EXPECT_FALSE(GruppePasst("de.comp.os", 0));
    EXPECT_TRUE(GruppePasst("de.comp.os", 1));
}

TEST_F(GruppePasstTest, everyRowAnswersForItself)
{
    addZiel("alt.eins", {"de.*"});
    // This target is itself the group asked for as "DE.misc", so "de.*" may not feed it, though it
    // still gets "de.comp.os".
    addZiel("De.Misc", {"de.*"});
    addZiel("alt.drei", {"de.*", ";de.misc"});
    addZiel("alt.vier", {"de.misc"});

    // Both arrays are indexed by row and need one entry for each addZiel call above, or the loop
    // reads past their end.
    const bool feedsMisc[] = {true, false, false, true};
    const bool feedsOs[] = {true, true, true, false};
    for (qsizetype row = 0; row < qsizetype(Ziele.size()); ++row) {
        EXPECT_EQ(GruppePasst("DE.misc", row), feedsMisc[row]) << "row " << row;
        EXPECT_EQ(GruppePasst("De.Comp.OS", row), feedsOs[row]) << "row " << row;
    }
}

TEST_F(GruppePasstTest, orderOfPatternsNeverChangesTheAnswer)
{
    QByteArrayList quellen = sammlungQuellen;
    // next_permutation returns false after the last order in sorted sequence, so only a sorted
    // start runs through all 24 orders of the four patterns.
    std::sort(quellen.begin(), quellen.end());
    const QByteArrayList groups{"de.comp.os.linux", "de.comp.lang.c", "de.comp.os.unix",
                                "de.comp", "de.misc", "de.misc.tests", "alt.test"};
    do {
        // Without this reset the new target would land behind the old one, and row 0 would keep
        // answering for the first order.
        resetConfigState();
        addZiel("alt.sammlung", quellen);
        for (const QByteArray &group : groups) {
            const bool expected = group == "de.comp.os.linux" || group == "de.misc";
            EXPECT_EQ(GruppePasst(group, 0), expected) << group.constData() << " with "
                                                        << quellen.join(',').constData();
        }
    } while (std::next_permutation(quellen.begin(), quellen.end()));
}

TEST_F(GruppePasstTest, rowWithReleasedSourceListFeedsNothing)
{
    addZiel("alt.sammlung", {"de.*"});
    // The row stays in Ziele with a null pointer in place of its list, and the question about it
    // must come back as false instead of reading through that pointer.
    Ziele[0].quellen.reset();

    EXPECT_FALSE(GruppePasst("de.misc", 0));
}

} // namespace
