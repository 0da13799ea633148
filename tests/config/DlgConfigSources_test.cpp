/*
 * Drives the source list lb2 of the configuration dialog through its speed buttons and popup
 * menus, then checks the table behind it and the list on screen. A test fills the table with
 * setZiele, opens the dialog and clicks a row in lb, then usually one in lb2, because the buttons
 * and menus act on the selected rows. An entry is a byte string: a leading ";" marks an exclusion,
 * shown as "ohne ", and a trailing "*" makes it a hierarchy instead of a group. The parameterised
 * suites run one test body over a table of cases, so a new case is one more line of data.
 */
#include "DlgConfigFixture.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

namespace {

// One item of popNeu2, the row picked in the chooser and the entry that must result. Stored and
// shown form are separate columns because the table holds ";de.*" where the list reads "ohne
// de.*".
struct NewEntryCase
{
    const char *name;
    // A pointer to member, since the case table is built before a dialog exists; the test resolves
    // it with d.*c.item.
    QAction *TDlgConfig::*item;
    // An empty pick means the chooser is confirmed with no row, not that it is cancelled.
    QString pick; // row picked in the chooser
    bool hierarchyCatalogue; // which catalogue the chooser offers
    QByteArray appended; // the entry appended to the source list
    QString shown; // how lb2 shows it
};

class NewEntryTest : public DlgConfigTest, public ::testing::WithParamInterface<NewEntryCase>
{
};

// Source row 0 is selected beforehand, so ending on row 2 shows that the entry goes to the end of
// the list, not next to the selected row, and that the selection moves to it.
TEST_P(NewEntryTest, AppendsEntryOfTheItemsKindAndSelectsIt)
{
    const NewEntryCase &c = GetParam();
    // The second target has no sources and must have none afterwards; an entry written to the
    // wrong target would show there.
    setZiele({{"de.all", {"at.test", "de.test"}}, {"other", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 0);
    click(d.butNeu2);
    // The popup is open already from the click on butNeu2. Choosing its item is what brings up the
    // chooser, so only that step runs inside throughChooser.
    const ChooserSeen seen
        = throughChooser([&] { clickMenuItem(d.popNeu2, d.*c.item); },
                         c.pick.isEmpty() ? ChooserAnswer::okWithoutRow() : ChooserAnswer::ok_(c.pick));
    EXPECT_TRUE(seen.shown);
    // A new entry has no old name to look up, so nothing is preselected even though at.test is
    // selected in lb2.
    EXPECT_EQ(seen.preselected, QString());
    // The rows tell which catalogue was offered: two fixed hierarchies, or one row for each of the
    // ServerGroups.
    if (c.hierarchyCatalogue) {
        EXPECT_EQ(seen.rows, (QStringList{QStringLiteral("de.*"), QStringLiteral("de.comp.*")}));
    } else {
        EXPECT_EQ(seen.rows.size(), ServerGroups.size());
    }

    EXPECT_EQ(quellenOf(0), (QByteArrayList{"at.test", "de.test", c.appended}));
    EXPECT_TRUE(quellenOf(1).isEmpty());
    EXPECT_EQ(d.lb2->item(2)->text(), c.shown);
    EXPECT_EQ(selectedRow(d.lb2), 2);
    EXPECT_TRUE(d.butEdit2->isEnabled());
}

// The items combine group or hierarchy with included or excluded, and each runs once with a picked
// row and once without. The ";" is put in front even of an empty name, so the excluded items then
// store ";" alone and the others an empty entry.
INSTANTIATE_TEST_SUITE_P(
    Items, NewEntryTest,
    ::testing::Values(
        NewEntryCase{"Gruppe", &TDlgConfig::NeueGruppe1, QStringLiteral("de.comp.a"), false, "de.comp.a",
                     QStringLiteral("de.comp.a")},
        NewEntryCase{"Hierarchie", &TDlgConfig::NeueHierarchie1, QStringLiteral("de.comp.*"), true,
                     "de.comp.*", QStringLiteral("de.comp.*")},
        NewEntryCase{"OhneGruppe", &TDlgConfig::ohneGruppe1, QStringLiteral("de.comp.a"), false, ";de.comp.a",
                     QStringLiteral("ohne de.comp.a")},
        NewEntryCase{"OhneHierarchie", &TDlgConfig::ohneHierarchie1, QStringLiteral("de.*"), true, ";de.*",
                     QStringLiteral("ohne de.*")},
        // The chooser confirmed without a row returns the empty name.
        NewEntryCase{"GruppeOhneZeile", &TDlgConfig::NeueGruppe1, QString(), false, "", QString()},
        NewEntryCase{"HierarchieOhneZeile", &TDlgConfig::NeueHierarchie1, QString(), true, "", QString()},
        NewEntryCase{"OhneGruppeOhneZeile", &TDlgConfig::ohneGruppe1, QString(), false, ";",
                     QStringLiteral("ohne ")},
        NewEntryCase{"OhneHierarchieOhneZeile", &TDlgConfig::ohneHierarchie1, QString(), true, ";",
                     QStringLiteral("ohne ")}),
    [](const auto &info) { return std::string(info.param.name); });

// Row 0 stays selected here, whereas a confirmed chooser moves the selection to the new entry.
TEST_F(DlgConfigTest, NewEntryCancelledChangesNothing)
{
    setZiele({{"de.all", {"at.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 0);
    click(d.butNeu2);
    throughChooser([&] { clickMenuItem(d.popNeu2, d.NeueGruppe1); }, ChooserAnswer::cancel());
    EXPECT_EQ(quellenOf(0), QByteArrayList{"at.test"});
    EXPECT_EQ(selectedRow(d.lb2), 0);
}

// Sources are not checked for duplicates, unlike target names. The second round adds another
// de.test at row 1 and selects that later copy, not the first one.
TEST_F(DlgConfigTest, SameSourceTwiceStaysTwice)
{
    setZiele({{"de.all", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    for (int i = 0; i < 2; ++i) {
        click(d.butNeu2);
        throughChooser([&] { clickMenuItem(d.popNeu2, d.NeueGruppe1); },
                       ChooserAnswer::ok_(QStringLiteral("de.test")));
    }
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"de.test", "de.test"}));
    EXPECT_EQ(selectedRow(d.lb2), 1);
}

// The top left corner of the popup belongs on the middle of the button. A popup's position is in
// screen coordinates, hence mapToGlobal.
TEST_F(DlgConfigTest, PopupOpensAtTheButtonsCentre)
{
    setZiele({{"de.all", {"de.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    click(d.butNeu2);
    ASSERT_TRUE(d.popNeu2->isVisible());
    // With a button of 50 by 20 the local point is (25, 10).
    EXPECT_EQ(d.popNeu2->pos(), d.butNeu2->mapToGlobal(QPoint(50 / 2, 20 / 2)));
    // No source row is selected at this point: the items for new entries need only a target.
    for (QAction *item : d.popNeu2->actions())
        EXPECT_TRUE(item->isVisible() && item->isEnabled()) << item->objectName().toStdString();
    d.popNeu2->close();

    // butExtra2, unlike butNeu2, is enabled only with a source row selected, so the click on the
    // row has to come first.
    clickRow(d.lb2, 0);
    click(d.butExtra2);
    ASSERT_TRUE(d.popExtras->isVisible());
    // Qt keeps a popup on the screen: one that would cross the right edge
    // is moved left until it ends there.
    const QPoint centre = d.butExtra2->mapToGlobal(QPoint(60 / 2, 20 / 2));
    const QRect screen = d.butExtra2->screen()->availableGeometry();
    EXPECT_EQ(d.popExtras->y(), centre.y());
    // QRect::right() is left + width - 1, the last column inside, so the popup fits if its x plus
    // its width is at most right() + 1. On a screen from 0 to 799, a centre at 700 and a width of
    // 100 give 800 <= 800 and the popup stays put; a width of 101 moves it left.
    if (centre.x() + d.popExtras->width() <= screen.right() + 1) {
        EXPECT_EQ(d.popExtras->x(), centre.x());
    } else {
        // Both sides are last columns inside their rectangles, so they compare without the + 1.
        EXPECT_EQ(d.popExtras->geometry().right(), screen.right());
    }
    d.popExtras->close();
}

// One source entry, the answer given in the chooser and the entry expected in its place. Where the
// answer must change nothing, stored repeats entry.
struct EditCase
{
    const char *name;
    QByteArray entry;
    bool hierarchyCatalogue;
    // The entry without its ";", looked up in the catalogue with letter case ignored: De.Comp.A
    // finds de.comp.a. Empty if the catalogue lacks the name, as with de.test.*.
    QString preselected;
    ChooserAnswer answer;
    QByteArray stored;
};

class EditEntryTest : public DlgConfigTest, public ::testing::WithParamInterface<EditCase>
{
};

// The entry keeps its kind and its row; afterwards no source row is selected.
TEST_P(EditEntryTest, ReplacesEntryInPlace)
{
    const EditCase &c = GetParam();
    // Neighbours on both sides show that only the middle row is rewritten and that the order
    // stays.
    setZiele({{"de.all", {"at.test", c.entry, "de.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 1);
    const ChooserSeen seen = throughChooser([&] { click(d.butEdit2); }, c.answer);
    EXPECT_EQ(seen.preselected, c.preselected);
    if (c.hierarchyCatalogue) {
        EXPECT_EQ(seen.rows, (QStringList{QStringLiteral("de.*"), QStringLiteral("de.comp.*")}));
    } else {
        EXPECT_EQ(seen.rows.size(), ServerGroups.size());
    }
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"at.test", c.stored, "de.test"}));
    // The branch hangs on the answer, not on whether the entry changed. Confirming clears the
    // source selection, and with it the three buttons that need a source row; cancelling keeps row
    // 1.
    if (c.answer.ok) {
        EXPECT_EQ(selectedRow(d.lb2), -1);
        EXPECT_FALSE(d.butEdit2->isEnabled());
        EXPECT_FALSE(d.butDel2->isEnabled());
        EXPECT_FALSE(d.butExtra2->isEnabled());
    } else {
        EXPECT_EQ(selectedRow(d.lb2), 1);
    }
}

// The ";" does not reach the chooser but survives the edit: ";de.comp.x" preselects de.comp.x, and
// picking de.comp.b stores ";de.comp.b". Without a picked row the old entry stays whole, its ";"
// included.
INSTANTIATE_TEST_SUITE_P(
    Entries, EditEntryTest,
    ::testing::Values(EditCase{"ExcludedGroup", ";de.comp.x", false, QStringLiteral("de.comp.x"),
                               ChooserAnswer::ok_(QStringLiteral("de.comp.b")), ";de.comp.b"},
                      EditCase{"Group", "De.Comp.A", false, QStringLiteral("de.comp.a"),
                               ChooserAnswer::ok_(QStringLiteral("intern.archiv")), "intern.archiv"},
                      EditCase{"Hierarchy", "de.comp.*", true, QStringLiteral("de.comp.*"),
                               ChooserAnswer::ok_(QStringLiteral("de.*")), "de.*"},
                      EditCase{"ExcludedHierarchy", ";de.test.*", true, QString(),
                               ChooserAnswer::ok_(QStringLiteral("de.comp.*")), ";de.comp.*"},
                      EditCase{"NoRowKeepsEntry", ";de.comp.x", false, QStringLiteral("de.comp.x"),
                               ChooserAnswer::okWithoutRow(), ";de.comp.x"},
                      // ";" alone: an empty remainder counts as a group.
                      EditCase{"SemicolonAlone", ";", false, QString(),
                               ChooserAnswer::ok_(QStringLiteral("at.test")), ";at.test"},
                      EditCase{"Cancelled", ";de.comp.x", false, QStringLiteral("de.comp.x"),
                               ChooserAnswer::cancel(), ";de.comp.x"}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty entry: Edit and Extras do nothing, Löschen removes it.
TEST_F(DlgConfigTest, EmptyEntryIsOnlyDeleted)
{
    setZiele({{"de.all", {"at.test", "", "de.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 1);
    // The button follows the selection alone and not the text of the entry, so it is enabled
    // although its click will do nothing.
    ASSERT_TRUE(d.butEdit2->isEnabled());
    expectNoChooser([&] { click(d.butEdit2); });
    click(d.butExtra2);
    EXPECT_FALSE(d.popExtras->isVisible());
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"at.test", "", "de.test"}));
    // Neither click counts as a confirmed edit, so the row is still selected and the delete below
    // has something to act on.
    EXPECT_EQ(selectedRow(d.lb2), 1);

    click(d.butDel2);
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"at.test", "de.test"}));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// Once "b" is gone, "c" moves up to row 1. Since no row is selected afterwards, a second click on
// the button cannot delete "c" by accident.
TEST_F(DlgConfigTest, DeleteEntryAsksNothingAndClearsSelection)
{
    setZiele({{"de.all", {"a", "b", "c"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 1);
    click(d.butDel2);
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"a", "c"}));
    EXPECT_EQ(rows(d.lb2), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(selectedRow(d.lb2), -1);
    EXPECT_FALSE(d.butDel2->isEnabled());
    EXPECT_TRUE(boxes.shown.isEmpty());
    // Deleting must not make the dialog turn to the server for its catalogues.
    EXPECT_EQ(world.objectsCreated, 0);
}

// A source list, the row whose menu is opened and the expected item states. Two independent things
// decide them: the position of the row for moving, the text of the entry for the hierarchy items.
struct ExtrasCase
{
    const char *name;
    QByteArrayList quellen;
    int row;
    // Up is barred on the first row and down on the last, so a single entry has neither.
    bool hoch, runter; // enabled
    bool hierarchy; // mnuHShow and mnuH2G visible, mnuG2H hidden
};

class ExtrasMenuTest : public DlgConfigTest, public ::testing::WithParamInterface<ExtrasCase>
{
};

TEST_P(ExtrasMenuTest, ItemsFollowTheEntry)
{
    const ExtrasCase &c = GetParam();
    setZiele({{"de.all", c.quellen}});
    TDlgConfig &d = open();
    openExtras(0, c.row);
    ASSERT_TRUE(d.popExtras->isVisible());
    EXPECT_EQ(d.mnuHoch->isEnabled(), c.hoch);
    EXPECT_EQ(d.mnuRunter->isEnabled(), c.runter);
    EXPECT_EQ(d.mnuHShow->isVisible(), c.hierarchy);
    EXPECT_EQ(d.mnuH2G->isVisible(), c.hierarchy);
    EXPECT_EQ(d.mnuG2H->isVisible(), !c.hierarchy);
    // Qt reports a hidden item as disabled; the shown ones are enabled.
    for (QAction *item : {d.extrasSeparator, d.mnuHShow, d.mnuH2G, d.mnuG2H}) {
        // mnuHoch and mnuRunter are not in this loop because their enabled state depends on the
        // row and is checked above.
        if (item->isVisible()) {
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        }
    }
    // The separator stays for groups and hierarchies alike, as either kind leaves at least one of
    // the three other items visible.
    EXPECT_TRUE(d.extrasSeparator->isVisible());
    d.popExtras->close();
}

// The "*" counts with or without a dot before it, so "de*" is a hierarchy, and a leading ";" does
// not hide it. For ";" alone the remainder is empty and the group item shows.
INSTANTIATE_TEST_SUITE_P(
    Entries, ExtrasMenuTest,
    ::testing::Values(ExtrasCase{"OnlyEntry", {"de.test"}, 0, false, false, false},
                      ExtrasCase{"FirstRow", {"de.test", "b", "c"}, 0, false, true, false},
                      ExtrasCase{"MiddleRow", {"a", "de.*", "c"}, 1, true, true, true},
                      ExtrasCase{"LastRow", {"a", "b", ";de.test"}, 2, true, false, false},
                      ExtrasCase{"ExcludedHierarchy", {";de.test.*"}, 0, false, false, true},
                      ExtrasCase{"StarWithoutDot", {"a", "de*"}, 1, true, false, true},
                      ExtrasCase{"SemicolonAlone", {";", "b"}, 0, false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The menu state is set anew each time it opens.
TEST_F(DlgConfigTest, ExtrasMenuIsPreparedOnEveryOpening)
{
    // The two rows differ in every state checked: row 0 is a hierarchy and first, row 1 a group
    // and last. Anything left over from the first opening would show in the second.
    setZiele({{"de.all", {"de.*", "de.test"}}});
    TDlgConfig &d = open();
    openExtras(0, 0);
    EXPECT_FALSE(d.mnuG2H->isVisible());
    d.popExtras->close();
    openExtras(0, 1);
    EXPECT_TRUE(d.mnuG2H->isVisible());
    EXPECT_FALSE(d.mnuHShow->isVisible());
    EXPECT_TRUE(d.mnuHoch->isEnabled());
    EXPECT_FALSE(d.mnuRunter->isEnabled());
    d.popExtras->close();
}

// One move by one row; selected is the row where the moved entry ends, not where it started.
struct MoveCase
{
    const char *name;
    int row;
    QAction *TDlgConfig::*item;
    QByteArrayList after;
    int selected;
};

class MoveEntryTest : public DlgConfigTest, public ::testing::WithParamInterface<MoveCase>
{
};

// A move swaps the entry with its neighbour and the selection travels with it: ";b" moved up from
// row 1 gives ";b", "a", "c.*" with row 0 selected.
TEST_P(MoveEntryTest, MovesEntryAndKeepsItSelected)
{
    const MoveCase &c = GetParam();
    // A group, an exclusion and a hierarchy, to show that the raw text moves whole, with its ";"
    // or "*".
    setZiele({{"de.all", {"a", ";b", "c.*"}}});
    TDlgConfig &d = open();
    openExtras(0, c.row);
    clickMenuItem(d.popExtras, d.*c.item);
    EXPECT_EQ(quellenOf(0), c.after);
    EXPECT_EQ(selectedRow(d.lb2), c.selected);
    // A row is still selected, so the next move can follow at once.
    EXPECT_TRUE(d.butExtra2->isEnabled());
    EXPECT_EQ(world.objectsCreated, 0);
}

// Up from row 0 and down from row 2 are absent because the menu disables those items there.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveEntryTest,
    ::testing::Values(MoveCase{"UpFromMiddle", 1, &TDlgConfig::mnuHoch, {";b", "a", "c.*"}, 0},
                      MoveCase{"UpFromLast", 2, &TDlgConfig::mnuHoch, {"a", "c.*", ";b"}, 1},
                      MoveCase{"DownFromFirst", 0, &TDlgConfig::mnuRunter, {";b", "a", "c.*"}, 1},
                      MoveCase{"DownFromMiddle", 1, &TDlgConfig::mnuRunter, {"a", "c.*", ";b"}, 2}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
