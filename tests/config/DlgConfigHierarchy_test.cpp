/*
 * Checks the three Extras commands of the configuration dialog that deal with hierarchies: listing
 * the groups under one, replacing a hierarchy by its groups, and replacing a group by its parent
 * hierarchy. Each test defines targets, opens the dialog, selects a target and a source row and
 * clicks the menu item, then compares the stored sources, the selected row and the recorded
 * message boxes. The first two commands need the server's catalogue, so failing fetches are tested
 * as well; the third works without it.
 */
#include "DlgConfigFixture.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

namespace {

// Begins with the quote that closes the hierarchy's name. It ends with a line break and each group
// row starts with another, which leaves an empty line above the first group.
const QString ListingHead = QStringLiteral("\" enthält zur Zeit folgende Gruppen:\r\n");

TEST_F(DlgConfigTest, ShowListsGroupsUnderHierarchyWithoutTarget)
{
    // The target "De.All" differs in case from the catalogue's "de.all" and is still left out. Of
    // the five groups under "de." four remain.
    setZiele({{"De.All", {"at.test", "de.*", "de.test"}}});
    TDlgConfig &d = open();
    openExtras(0, 1);
    clickMenuItem(d.popExtras, d.mnuHShow);

    // Must be an ASSERT: the lines below index into the list, which would be invalid if no box had
    // been shown.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Information);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Trovale"));
    // Last catalogue group first; the target left out; sources listed too.
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Die Hierarchie \"de.*") + ListingHead
                  + QStringLiteral("\r\n  de.test\r\n  de.comp.x"
                                   "\r\n  de.comp.b\r\n  de.comp.a"));
    // Showing a hierarchy only reads: the sources and the selected row are as before.
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"at.test", "de.*", "de.test"}));
    EXPECT_EQ(selectedRow(d.lb2), 1);
}

TEST_F(DlgConfigTest, ShowNamesExcludedHierarchyLowerCasedWithoutSemicolon)
{
    // Two targets, so the same command runs once for an excluded entry and once for a plain one;
    // the second box must name the hierarchy of the target selected last.
    setZiele({{"x", {";De.Comp.*"}}, {"y", {"intern.*"}}});
    TDlgConfig &d = open();
    openExtras(0, 0);
    clickMenuItem(d.popExtras, d.mnuHShow);
    openExtras(1, 0);
    clickMenuItem(d.popExtras, d.mnuHShow);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Die Hierarchie \"de.comp.*") + ListingHead
                  + QStringLiteral("\r\n  de.comp.x\r\n  de.comp.b\r\n  de.comp.a"));
    EXPECT_EQ(boxes.shown[1].text,
              QStringLiteral("Die Hierarchie \"intern.*") + ListingHead
                  + QStringLiteral("\r\n  intern.archiv"));
}

// A catalogue build that failed part of the way leaves nothing behind: the
// conversion builds the catalogue anew and replaces the hierarchy by all of
// its groups, or, while the server still fails, reports and changes nothing.
TEST_F(DlgConfigTest, ConvertAfterFailedFetchUsesTheWholeCatalogue)
{
    setZiele({{"x", {";de.comp.*"}}});
    // Fails at the fourth name, after "de.all", "de.comp.a" and "de.comp.b" have come. Had this
    // partial catalogue been kept, the conversion would find only two of the three groups under
    // "de.comp.".
    world.failOn = QStringLiteral("NewsGrpName(3)");
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    // The button needs the catalogue for its chooser. The failed build must end in one message
    // box, with no chooser opened.
    expectNoChooser([&] { click(d.butNeu); });
    ASSERT_EQ(boxes.shown.size(), 1);

    openExtras(0, 0);
    clickMenuItem(d.popExtras, d.mnuH2G);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].icon, MessageBoxes::Icon::Error);
    EXPECT_EQ(quellenOf(0), QByteArrayList{";de.comp.*"});

    world.failOn.clear();
    openExtras(0, 0);
    clickMenuItem(d.popExtras, d.mnuH2G);
    // Still two boxes: the conversion that succeeds reports nothing.
    EXPECT_EQ(boxes.shown.size(), 2);
    // ";de.comp.x" lies beyond the point of failure, so it proves that the catalogue was built
    // anew. The semicolon of the excluded hierarchy is carried over to each of its groups.
    EXPECT_EQ(quellenOf(0), (QByteArrayList{";de.comp.a", ";de.comp.b", ";de.comp.x"}));
}

// Used by both conversion suites: one entry of a single target is converted, and the whole source
// list and the selection are compared.
struct ConvertCase
{
    const char *name;
    QByteArray target;
    QByteArrayList before;
    // The source row on which Extras is opened, counted in the list before the conversion.
    int row;
    QByteArrayList after;
    // The row selected afterwards, counted in the new list, or -1 for none.
    int selected;
};

class HierarchyToGroupsTest : public DlgConfigTest, public ::testing::WithParamInterface<ConvertCase>
{
};

TEST_P(HierarchyToGroupsTest, ReplacesHierarchyByItsGroups)
{
    const ConvertCase &c = GetParam();
    setZiele({{c.target, c.before}});
    TDlgConfig &d = open();
    openExtras(0, c.row);
    clickMenuItem(d.popExtras, d.mnuH2G);
    EXPECT_EQ(quellenOf(0), c.after);
    EXPECT_EQ(selectedRow(d.lb2), c.selected);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// In Plain "De.*" covers five groups: "de.all" is the target and "de.comp.b" is already excluded,
// so three take the place of row 1 and the first of them is selected. In Excluded "de.comp.a" is
// already there as a plain entry, which leaves two excluded ones. In NothingNew row 1 disappears
// and "intern.archiv" moves up from row 2 into the selection.
INSTANTIATE_TEST_SUITE_P(
    Entries, HierarchyToGroupsTest,
    ::testing::Values(
        // Catalogue order at the hierarchy's row; the target and groups already
        // in the list (plain or excluded) are left out.
        ConvertCase{"Plain",
                    "de.all",
                    {"at.test", "De.*", ";de.comp.b", "z"},
                    1,
                    {"at.test", "de.comp.a", "de.comp.x", "de.test", ";de.comp.b", "z"},
                    1},
        ConvertCase{
            "Excluded", "t", {";de.comp.*", "de.comp.a"}, 0, {";de.comp.b", ";de.comp.x", "de.comp.a"}, 0},
        // Nothing new: the row that followed is selected.
        ConvertCase{
            "NothingNew", "t", {"a", "intern.*", "intern.archiv", "b"}, 1, {"a", "intern.archiv", "b"}, 1},
        // Nothing new and nothing after it: no row.
        ConvertCase{"NothingNewAtEnd", "intern.archiv", {"a", "intern.*"}, 1, {"a"}, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DlgConfigTest, HierarchyToolsWithUnreachableServerChangeNothing)
{
    setZiele({{"t", {"a", "de.comp.*"}}});
    // No server object can be created at all, unlike the test above, where the fetch breaks off
    // between names.
    world.failCreate = true;
    TDlgConfig &d = open();
    openExtras(0, 1);
    clickMenuItem(d.popExtras, d.mnuH2G);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"a", "de.comp.*"}));
    EXPECT_EQ(selectedRow(d.lb2), 1);

    // Once the server answers, the tools build the catalogue they need.
    world.failCreate = false;
    // The selection survived the error, so Extras is opened again without clicking the rows.
    click(d.butExtra2);
    clickMenuItem(d.popExtras, d.mnuHShow);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("Die Hierarchie \"de.comp.*") + ListingHead
                                       + QStringLiteral("\r\n  de.comp.x\r\n  de.comp.b\r\n  de.comp.a"));
    click(d.butExtra2);
    clickMenuItem(d.popExtras, d.mnuH2G);
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"a", "de.comp.a", "de.comp.b", "de.comp.x"}));
    // Row 1 held the hierarchy and now holds "de.comp.a", the first group that replaced it.
    EXPECT_EQ(selectedRow(d.lb2), 1);
}

class GroupToHierarchyTest : public DlgConfigTest, public ::testing::WithParamInterface<ConvertCase>
{
};

TEST_P(GroupToHierarchyTest, ReplacesGroupByParentAndSelectsIt)
{
    const ConvertCase &c = GetParam();
    setZiele({{c.target, c.before}});
    TDlgConfig &d = open();
    openExtras(0, c.row);
    clickMenuItem(d.popExtras, d.mnuG2H);
    // The parent is the name up to its last dot with a star added: "de.comp.x" becomes
    // "de.comp.*". Entries that it covers are removed.
    EXPECT_EQ(quellenOf(0), c.after);
    EXPECT_EQ(selectedRow(d.lb2), c.selected);
    // The Extras button follows the selection: it is enabled only while a source row is selected.
    EXPECT_EQ(d.butExtra2->isEnabled(), c.selected >= 0);
    // The conversion needs no catalogue.
    EXPECT_EQ(world.objectsCreated, 0);
}

// In RowsAboveRemoved the entries in rows 0, 1, 4 and 6 lie under "de.comp." and go, whatever
// their case. "de.comp" has nothing after a dot and stays. In ExcludedKeepsPlain only excluded
// entries are merged: ";de.comp.y" and the ";de.comp.*" already there go, the plain "de.comp.y"
// stays, and the new entry moves from row 2 to row 1.
INSTANTIATE_TEST_SUITE_P(Entries, GroupToHierarchyTest,
                         ::testing::Values(
                             // Two removed rows above the entry: it moves from row 3 to row 1.
                             ConvertCase{"RowsAboveRemoved",
                                         "t",
                                         {"de.comp.a", "De.Comp.b", "at.test", "de.comp.x", "de.comp.lang.*",
                                          "de.comp", "de.comp.x.y"},
                                         3,
                                         {"at.test", "de.comp.*", "de.comp"},
                                         1},
                             ConvertCase{"ExcludedKeepsPlain",
                                         "t",
                                         {";de.comp.y", "de.comp.y", ";de.comp.x", ";de.comp.*"},
                                         2,
                                         {"de.comp.y", ";de.comp.*"},
                                         1},
                             // No "." : nothing changes, the row stays selected.
                             ConvertCase{
                                 "WithoutDot", "t", {"a", "intern", "b"}, 1, {"a", "intern", "b"}, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
