/*
 * Checks how the dialog adds, renames and deletes the targets in lb, and what it shows when the
 * news server fails. New names come from the chooser, whose groups are fetched from the server
 * once a handler needs them, so adding and renaming depend on the server while deleting does not.
 * Each target has its own sources, shown in lb2 while it is selected, so the tests compare names,
 * sources and both selections after a change. The object world stands for the server and can be
 * told to fail; boxes records the message boxes shown and holds the answers queued for them.
 * Failures and answers must be set up before the click that meets them.
 */
#include "DlgConfigFixture.h"

#include "client/NewsServer.h"
#include "platform/Error.h"

#include <QListWidget>
#include <QToolButton>

#include <stdexcept>

namespace {

// The new target goes to the end without sources and becomes the selected one. lb2 therefore
// empties, butNeu2 is ready for the first source, and butEdit2 is disabled for want of a source
// row.
TEST_F(DlgConfigTest, NewTargetIsAppendedAndSelected)
{
    setZiele({{"de.all", {"de.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    const ChooserSeen seen
        = throughChooser([&] { click(d.butNeu); }, ChooserAnswer::ok_(QStringLiteral("intern.archiv")));
    EXPECT_EQ(seen.rows.size(), ServerGroups.size());
    EXPECT_EQ(seen.preselected, QString());
    EXPECT_EQ(zielNamen(), (QByteArrayList{"de.all", "intern.archiv"}));
    EXPECT_TRUE(quellenOf(1).isEmpty());
    EXPECT_EQ(selectedRow(d.lb), 1);
    EXPECT_EQ(d.lb2->count(), 0);
    EXPECT_TRUE(d.butNeu2->isEnabled());
    EXPECT_FALSE(d.butEdit2->isEnabled());
}

// Cancelling differs from confirming without a row: the latter adds a target with an empty name,
// this adds none.
TEST_F(DlgConfigTest, NewTargetCancelledChangesNothing)
{
    setZiele({{"de.all", {"de.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    throughChooser([&] { click(d.butNeu); }, ChooserAnswer::cancel());
    EXPECT_EQ(zielNamen(), QByteArrayList{"de.all"});
    EXPECT_EQ(selectedRow(d.lb), 0);
}

TEST_F(DlgConfigTest, EditTargetPreselectsItAndKeepsRowAndSources)
{
    // The edited target stands between two others, so a name written to the wrong row would show.
    // A source row is selected too and must survive, because a rename leaves the sources alone.
    setZiele({{"a", {}}, {"De.Test", {"x", "y"}}, {"c", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 1);
    clickRow(d.lb2, 1);
    const ChooserSeen seen
        = throughChooser([&] { click(d.butEdit); }, ChooserAnswer::ok_(QStringLiteral("at.test")));
    // The table says De.Test and the chooser stands on de.test: the lookup ignores letter case and
    // the row has the catalogue's spelling.
    EXPECT_EQ(seen.preselected, QStringLiteral("de.test"));
    EXPECT_EQ(zielNamen(), (QByteArrayList{"a", "at.test", "c"}));
    EXPECT_EQ(quellenOf(1), (QByteArrayList{"x", "y"}));
    EXPECT_EQ(selectedRow(d.lb), 1);
    EXPECT_EQ(d.lb->item(1)->text(), QStringLiteral("at.test"));
    EXPECT_EQ(selectedRow(d.lb2), 1);
}

// A chooser confirmed with no row returns the name it got: an empty one for
// a new target, the old one for an edit.
TEST_F(DlgConfigTest, ChooserWithoutRowGivesEmptyTargetOrKeepsName)
{
    setZiele({{"de.test", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    throughChooser([&] { click(d.butEdit); }, ChooserAnswer::okWithoutRow());
    // The edit hands back the target's own name. This must not be taken for a clash with an
    // existing target.
    EXPECT_EQ(zielNamen(), QByteArrayList{"de.test"});

    throughChooser([&] { click(d.butNeu); }, ChooserAnswer::okWithoutRow());
    EXPECT_EQ(zielNamen(), (QByteArrayList{"de.test", ""}));
    EXPECT_EQ(selectedRow(d.lb), 1);
    EXPECT_EQ(d.lb->item(1)->text(), QString());
}

// A name the table holds already (letter case ignored, as the INI file
// compares keys) selects that target instead of adding a second row.
TEST_F(DlgConfigTest, NewTargetWithAnExistingNameSelectsThatTarget)
{
    // The matching target is not the selected one, so the jump from row 1 to row 0 can be seen.
    // Its spelling De.Test must stay although de.test was picked.
    setZiele({{"De.Test", {"a", "b"}}, {"x", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 1);
    throughChooser([&] { click(d.butNeu); }, ChooserAnswer::ok_(QStringLiteral("de.test")));
    EXPECT_EQ(zielNamen(), (QByteArrayList{"De.Test", "x"}));
    EXPECT_EQ(selectedRow(d.lb), 0);
    // The source list has to follow the jump; otherwise new sources would seem to belong to "x".
    EXPECT_EQ(rows(d.lb2), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(d.butNeu2->isEnabled());
}

// The check for existing names covers the empty name as well: the first round adds it as row 0,
// the second finds it there and only selects it.
TEST_F(DlgConfigTest, EmptyNameTwiceGivesOneRow)
{
    TDlgConfig &d = open();
    throughChooser([&] { click(d.butNeu); }, ChooserAnswer::okWithoutRow());
    clickRow(d.lb, 0);
    throughChooser([&] { click(d.butNeu); }, ChooserAnswer::okWithoutRow());
    EXPECT_EQ(zielNamen(), QByteArrayList{""});
    EXPECT_EQ(selectedRow(d.lb), 0);
}

// Renaming a target to another target's name selects that target and
// leaves both rows as they were; a change of letter case alone renames.
TEST_F(DlgConfigTest, EditToAnExistingNameSelectsThatTarget)
{
    // Each target has a source of its own, which shows that the clash neither merges the two lists
    // nor drops one.
    setZiele({{"de.test", {"a"}}, {"at.test", {"b"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 1);
    throughChooser([&] { click(d.butEdit); }, ChooserAnswer::ok_(QStringLiteral("de.test")));
    EXPECT_EQ(zielNamen(), (QByteArrayList{"de.test", "at.test"}));
    EXPECT_EQ(quellenOf(0), QByteArrayList{"a"});
    EXPECT_EQ(quellenOf(1), QByteArrayList{"b"});
    EXPECT_EQ(selectedRow(d.lb), 0);
    EXPECT_EQ(rows(d.lb2), QStringList{QStringLiteral("a")});
}

// The search for an existing name has to pass over the edited row. DE.TEST and de.test are equal
// without regard to case, so a search that included the row would only select it and the new
// spelling would be lost.
TEST_F(DlgConfigTest, EditToTheSameNameInOtherCaseRenames)
{
    setZiele({{"DE.TEST", {"a"}}, {"x", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    throughChooser([&] { click(d.butEdit); }, ChooserAnswer::ok_(QStringLiteral("de.test")));
    EXPECT_EQ(zielNamen(), (QByteArrayList{"de.test", "x"}));
    EXPECT_EQ(selectedRow(d.lb), 0);
}

// The answers queued for the question and whether the target must be gone afterwards.
struct DeleteCase
{
    const char *name;
    std::vector<bool> answers; // empty: the question is not answered with Ja
    bool deleted;
};

class DeleteTargetTest : public DlgConfigTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// Only an explicit Ja deletes. A question left unanswered has the same result as Nein.
TEST_P(DeleteTargetTest, AsksAndDeletesOnlyOnJa)
{
    setZiele({{"a", {"a1"}}, {"de.test", {"x"}}, {"c", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 1);
    clickRow(d.lb2, 0);
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    for (bool answer : GetParam().answers)
        boxes.nextAnswers.append(answer);
    expectNoChooser([&] { click(d.butDel); });

    // An assertion that ends the test, since the lines below read shown[0].
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Bestätigen"));
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Soll der Trovale-Eintrag mit Zielgruppe \"de.test\" incl. "
                             "Zuordnungen wirklich gelöscht werden?"));
    // After the delete "c" has moved up to row 1, but no target is selected, so a second click
    // cannot ask about "c". Without a target lb2 is empty and disabled, and so are the buttons
    // that need one.
    if (GetParam().deleted) {
        EXPECT_EQ(zielNamen(), (QByteArrayList{"a", "c"}));
        EXPECT_EQ(selectedRow(d.lb), -1);
        EXPECT_EQ(d.lb2->count(), 0);
        EXPECT_FALSE(d.lb2->isEnabled());
        EXPECT_FALSE(d.butNeu2->isEnabled());
        EXPECT_FALSE(d.butEdit->isEnabled());
        EXPECT_FALSE(d.butDel->isEnabled());
    } else {
        // Declining must leave both selections as they were, not just the table.
        EXPECT_EQ(zielNamen(), (QByteArrayList{"a", "de.test", "c"}));
        EXPECT_EQ(selectedRow(d.lb), 1);
        EXPECT_EQ(selectedRow(d.lb2), 0);
        EXPECT_TRUE(d.butDel2->isEnabled());
    }
    // The catalogues are not needed for a delete.
    EXPECT_EQ(world.objectsCreated, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteTargetTest,
                         ::testing::Values(DeleteCase{"Ja", {true}, true}, DeleteCase{"Nein", {false}, false},
                                           DeleteCase{"Unanswered", {}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The server cannot be reached when the catalogues are first needed: the
// error shows, nothing changes, the dialog stays usable, and the next
// handler that needs the catalogues asks the server again.
TEST_F(DlgConfigTest, UnreachableServerShowsErrorAndLeavesDialogUsable)
{
    setZiele({{"de.all", {"de.test"}}});
    // Set before the dialog opens, yet a single box is expected after the click: opening and
    // selecting a row must not report the failure on their own.
    world.failCreate = true;
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    expectNoChooser([&] { click(d.butNeu); });

    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Trovale"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Klasse nicht registriert"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(zielNamen(), QByteArrayList{"de.all"});
    EXPECT_EQ(selectedRow(d.lb), 0);
    // If this were true after a failed fetch, the empty catalogue would pass for a complete one
    // and the server would not be asked again.
    EXPECT_FALSE(KatalogeGebaut);

    // The same dialog goes on without being reopened, which shows that the failure left nothing
    // behind in it.
    world.failCreate = false;
    const ChooserSeen seen
        = throughChooser([&] { click(d.butNeu); }, ChooserAnswer::ok_(QStringLiteral("intern.archiv")));
    EXPECT_EQ(seen.rows.size(), ServerGroups.size());
    EXPECT_EQ(zielNamen(), (QByteArrayList{"de.all", "intern.archiv"}));
}

// A failure part of the way through the fetch keeps none of the names: the
// choosers never offer a partial list, and each try reports the failure.
TEST_F(DlgConfigTest, ServerFailingDuringFetchKeepsNoPartialCatalogue)
{
    // The fetch gets under way and breaks at this call, unlike a server that cannot be created at
    // all.
    world.failOn = QStringLiteral("NewsGrpName(2)");
    TDlgConfig &d = open();
    expectNoChooser([&] { click(d.butNeu); });
    // The second click has to fail afresh. Names kept from the first try would open the chooser
    // with a short list instead.
    expectNoChooser([&] { click(d.butNeu); });
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
    EXPECT_EQ(boxes.shown[1].text, boxes.shown[0].text);
    EXPECT_TRUE(Ziele.empty());
    // Names read before the break must be gone too, not only the target that was to be added.
    EXPECT_TRUE(Gruppenkatalog.isEmpty());

    world.failOn.clear();
    const ChooserSeen seen = throughChooser([&] { click(d.butNeu); }, ChooserAnswer::cancel());
    EXPECT_EQ(seen.rows.size(), ServerGroups.size());
}

// Whatever a handler raises shows in the error box; Qt never sees it.
TEST_F(DlgConfigTest, ErrorsOfAnyKindShowInTheErrorBox)
{
    // One failure carries its text as a QString, the other is a standard exception with plain
    // bytes. \xc3\xa4 is the UTF-8 form of ä, so the box shows the right letter only if the bytes
    // are decoded as UTF-8.
    const std::vector<std::pair<NewsServerFactory, QString>> failures = {
        {[](const QString &) -> std::unique_ptr<NewsServer> { throw Error(QStringLiteral("Fehler A")); },
         QStringLiteral("Fehler A")},
        {[](const QString &) -> std::unique_ptr<NewsServer> { throw std::runtime_error("Fehler \xc3\xa4"); },
         QStringLiteral("Fehler ä")}};
    for (const auto &[factory, text] : failures) {
        resetConfigState();
        // Both rounds run in one test. Without this the second round would count two boxes and
        // read the text of the first.
        boxes.shown.clear();
        setNewsServerFactory(factory);
        TDlgConfig &d = open();
        expectNoChooser([&] { click(d.butNeu); });
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
        EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Trovale"));
        EXPECT_EQ(boxes.shown[0].text, text);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Ziele.empty());
    }
}

} // namespace
