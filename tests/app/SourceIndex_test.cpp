/*
 * Holds SourceIndex to the answers of GruppePasst, the row-by-row check of which targets a group
 * feeds. Tests fill the global table Ziele through the helpers, build an index from it and compare
 * targetsFedBy with a plain walk over the rows. One table is written by hand to provoke
 * overlapping patterns, 300 more are generated, and a short list of spelled-out answers stands
 * apart from GruppePasst. The index is built after the table is filled, and the fixture resets the
 * table around each test.
 */
#include "app/SourceIndex.h"

#include "app/GruppePasst.h"
#include "config/ConfigState.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

void addZiel(const QByteArray &name, const QByteArrayList &quellen)
{
    Ziele.push_back(Ziel{name, std::make_unique<SourceList>(quellen)});
}

// A target without a source list. It is fed by nothing but keeps its row, so the rows after it
// don't move up.
void addReleasedZiel(const QByteArray &name)
{
    Ziele.push_back(Ziel{name, nullptr});
}

// The rows that GruppePasst, asked row by row in table order, lets through.
QList<size_t> rowsByGruppePasst(const QByteArray &group)
{
    QList<size_t> rows;
    for (size_t row = 0; row < Ziele.size(); ++row) {
        if (GruppePasst(group, qsizetype(row)))
            rows.append(row);
    }
    return rows;
}

void expectSameAnswers(const QByteArrayList &groups)
{
    const SourceIndex index(Ziele);
    for (const QByteArray &group : groups) {
        // A failed ASSERT leaves this helper, not the calling test, so a loop over tables goes on
        // with the next one.
        ASSERT_EQ(index.targetsFedBy(group), rowsByGruppePasst(group))
            << "group \"" << group.constData() << "\"";
    }
}

class SourceIndexTest : public ::testing::Test
{
protected:
    void SetUp() override { resetConfigState(); }
    void TearDown() override { resetConfigState(); }
};

// Rows whose patterns overlap, nest and exclude each other, asked for
// names that hit them at every length.
void addTrickyTable()
{
    addZiel("alt.sammlung", {"de.comp.*", ";de.comp.lang.*", "de.misc", ";de.comp.os.unix"});
    addZiel("De.Comp", {"de.comp*", ";de.computer"});
    addZiel("alt.a", {"a.b*", ";a.b.*"});
    addZiel("alt.b", {"a.b.*", "a.b", ";a.b.c"});
    addZiel("alt.c", {"*", ";*", "", ";", "x", "**"});
    addZiel("alt.d", {"De.misc", "de.*", ";De.*"});
    addReleasedZiel("alt.e");
    addZiel("ALT.SAMMLUNG", {"alt.*", "de.misc"});
    addZiel("alt.f", {";de.misc", "de.*", ";a.b"});
    addZiel("alt.g", {"de.*", "de.misc", "de.*", "a.*"});
    addZiel("alt.h", {});
    addZiel("de.misc", {"de.*", "alt.*"});
    addZiel("alt.i", {"de.\xc3\x84rger", "de.\xc3\xa4*"});
    addZiel("alt.j", {";de.*", ";de.misc"});
    addZiel("", {"de.*"});
    addZiel("alt.\xc4", {"alt.*"}); // a Latin-1 capital, never lowered
}

const QByteArrayList trickyGroups{
    "de.comp", "DE.COMP", "de.computer", "de.com", "de.comp.lang.c", "de.comp.os.unix",
    "de.comp.os.linux", "de.misc", "De.Misc", "de.misc.tests", "a.b", "a.b.c", "a.bc",
    "a.b.d", "A.B", "A.B.C", "a", "", "x", "X", "*", ";", "**", "alt.sammlung",
    "Alt.Sammlung", "alt.a", "alt.b", "de.\xc3\x84rger", "DE.\xc3\x84RGER", "de.\xc3\xa4x",
    "de", "d", "de.", "de.*", "alt.", "alt.z", "alt.\xe4", "ALT.\xc4"};

TEST_F(SourceIndexTest, answersAsGruppePasstForTrickyPatterns)
{
    addTrickyTable();
    expectSameAnswers(trickyGroups);
}

struct FedCase
{
    QByteArray group;
    QList<size_t> rows;
};

// A few answers spelled out, so that a fault shared with GruppePasst
// shows too.
TEST_F(SourceIndexTest, givesTheFedRowsInTableOrder)
{
    addTrickyTable();
    const SourceIndex index(Ziele);
    // Some rules can be read off these rows. A target isn't fed by a group of its own name, letter
    // case aside: row 7, ALT.SAMMLUNG, takes alt.z but not alt.sammlung. An exclusion can win over
    // a wider pattern that follows it: row 8 lists ;de.misc before de.*, yet De.Misc doesn't feed
    // it. Case folding stops at ASCII: the byte c4 in the group name matches the name of row 15,
    // while e4 doesn't.
    const FedCase cases[] = {
        {"de.comp", {5, 8, 9, 11, 14}},
        {"de.computer", {5, 8, 9, 11, 14}},
        {"de.comp.os.linux", {0, 1, 5, 8, 9, 11, 14}},
        {"De.Misc", {0, 5, 7, 9, 14}},
        {"a.b", {2, 3, 9}},
        {"a.b.c", {9}},
        {"a.b.d", {3, 9}},
        {"A.Bc", {2, 9}},
        {"x", {4}},
        {"*", {4}},
        {"", {}},
        {"alt.sammlung", {11, 15}},
        {"alt.z", {7, 11, 15}},
        {"alt.\xe4", {7, 11, 15}},
        {"ALT.\xc4", {7, 11}},
        {"DE.\xc3\x84rger", {5, 8, 9, 11, 12, 14}},
    };
    for (const FedCase &c : cases)
        EXPECT_EQ(index.targetsFedBy(c.group), c.rows) << c.group.constData();
}

// Short random names over an alphabet of the bytes that matter: a letter
// in both cases, the dot, "*" and ";".
QByteArray randomName(QRandomGenerator &random, int maxLength)
{
    static const char alphabet[] = {'a', 'b', 'A', '.', '*', ';'};
    QByteArray name;
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        name.append(alphabet[random.bounded(int(sizeof alphabet))]);
    return name;
}

// Every name of up to three bytes over the alphabet the tables use.
QByteArrayList allShortNames()
{
    QByteArrayList names{QByteArray()};
    // The list grows while it is walked, shortest names first. The walk stops at the first name of
    // three bytes, index 57, after 1 + 7 + 49 shorter ones; with the 343 of three bytes that makes
    // 400 names.
    for (qsizetype from = 0; names[from].size() < 3; ++from) {
        for (const char c : {'a', 'b', 'A', 'B', '.', '*', ';'})
            names.append(names[from] + c);
    }
    return names;
}

TEST_F(SourceIndexTest, answersAsGruppePasstForGeneratedTables)
{
    // A fixed seed gives the same tables on each run, so the number in the trace is enough to find
    // a failing one.
    QRandomGenerator random(2718);
    const QByteArrayList groups = allShortNames();
    for (int table = 0; table < 300; ++table) {
        resetConfigState();
        // One to six rows, with up to five patterns each; about one row in ten is a released
        // target.
        const int rows = random.bounded(1, 7);
        for (int row = 0; row < rows; ++row) {
            QByteArrayList quellen;
            for (int n = random.bounded(6); n > 0; --n)
                quellen.append(randomName(random, 4));
            if (random.bounded(10) == 0)
                addReleasedZiel(randomName(random, 3));
            else
                addZiel(randomName(random, 3), quellen);
        }
        SCOPED_TRACE(table);
        expectSameAnswers(groups);
    }
}

TEST_F(SourceIndexTest, emptyTableFeedsNothing)
{
    EXPECT_TRUE(SourceIndex(Ziele).targetsFedBy("de.misc").isEmpty());
    EXPECT_TRUE(SourceIndex().targetsFedBy("de.misc").isEmpty());
}

} // namespace
