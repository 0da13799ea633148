/*
 * Drives the modal group chooser with real mouse and key events and checks the answer of
 * WaehleTessaroGruppe and the name it leaves in its first argument. That call blocks while the
 * chooser is open, so choose() sets up a ModalHelper first and the test's action runs inside the
 * call, on the live form. What the action sees is stored in locals or checked on the spot; the
 * returned answer and the name are checked afterwards. Parameterised suites vary the preselected
 * entry, the ways to close, and the ways to confirm while no row is selected.
 */
#include "config/DlgChooseTessaroGroup.h"

#include "support/ModalHelper.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives null for a window of another class. The failure recorded here is not fatal, so the caller
// must test the pointer before using it.
TDlgChooseTessaroGroup *chooser(QWidget *modal)
{
    auto *form = qobject_cast<TDlgChooseTessaroGroup *>(modal);
    EXPECT_NE(form, nullptr) << "the modal window is not the group chooser";
    return form;
}

// Reads the selection and not the current row: the focus frame can stand on a row that is not
// selected, and that has to count as -1.
int selectedRow(const QListWidget *lb)
{
    const QList<QListWidgetItem *> items = lb->selectedItems();
    return items.isEmpty() ? -1 : lb->row(items.first());
}

class ChooserTest : public ::testing::Test
{
protected:
    // Every chooser is gone when the call returns: freed, not only hidden.
    void TearDown() override
    {
        // topLevelWidgets() returns hidden windows as well, so the cast below finds a chooser that
        // was closed but never deleted. Forms that a test keeps as locals are already destroyed
        // when this runs.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(w->isVisible()) << "window left open: " << w->objectName().toStdString();
            EXPECT_EQ(qobject_cast<TDlgChooseTessaroGroup *>(w), nullptr) << "chooser not freed";
        }
    }

    // Runs the chooser and lets action act on the open form.
    bool choose(QByteArray &name, const QByteArrayList &list,
                std::function<void(TDlgChooseTessaroGroup *)> action)
    {
        // The helper has to exist before WaehleTessaroGruppe is called, because nothing after that
        // call runs until the chooser is closed. The callback may capture by reference: the action
        // and the helper both live until choose() returns.
        ModalHelper helper([&](QWidget *modal) {
            if (TDlgChooseTessaroGroup *form = chooser(modal)) {
                // Without an active window QApplication::focusWidget() is null, and the actions
                // that send keys to it would have no receiver.
                EXPECT_TRUE(QTest::qWaitForWindowActive(form));
                action(form);
                // An action that failed to close the form must not hang the test.
                QTimer::singleShot(3000, form, [form] {
                    // Runs only when the form still exists three seconds after the action. The
                    // form is the timer's context object, so deleting it earlier cancels the call,
                    // and a chooser closed in time never reports a failure here.
                    ADD_FAILURE() << "the chooser stayed open";
                    form->reject();
                });
            }
            else
                modal->close();
        });
        // The answer is true for OK and false for every way of cancelling. The name is passed by
        // reference, so callers compare it afterwards to see whether it was replaced.
        return WaehleTessaroGruppe(name, list);
    }
};

// ---- the form -----------------------------------------------------------------

TEST_F(ChooserTest, FormHasTheDesignedControls)
{
    TDlgChooseTessaroGroup form;
    EXPECT_EQ(form.objectName(), QStringLiteral("DlgChooseTessaroGroup"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessarogruppe auswählen"));
    EXPECT_EQ(form.size(), QSize(405, 322));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the dialog must not be resizable";

    // Each findChild check ties an object name to the public member: both must lead to the same
    // widget, so that a lookup by name and the tests' direct access cannot drift apart.
    EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("Label1")), form.groupsCaption);
    EXPECT_EQ(form.groupsCaption->text(), QStringLiteral("Verfügbare Gruppen im Tessaro:"));
    EXPECT_EQ(form.groupsCaption->pos(), QPoint(14, 12));

    EXPECT_EQ(form.findChild<QListWidget *>(QStringLiteral("lb")), form.lb);
    EXPECT_EQ(form.lb->geometry(), QRect(13, 32, 248, 277));
    EXPECT_EQ(form.lb->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(form.lb->isSortingEnabled());

    EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("Button1")), form.Button1);
    // The ampersand makes O the button's mnemonic, as it makes A that of "&Abbruch" below. The
    // altO and altA actions depend on these two letters.
    EXPECT_EQ(form.Button1->text(), QStringLiteral("&OK"));
    EXPECT_EQ(form.Button1->geometry(), QRect(280, 33, 114, 25));
    EXPECT_TRUE(form.Button1->isDefault());

    EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("Button2")), form.Button2);
    EXPECT_EQ(form.Button2->text(), QStringLiteral("&Abbruch"));
    EXPECT_EQ(form.Button2->geometry(), QRect(280, 73, 114, 25));
    EXPECT_FALSE(form.Button2->isDefault());
}

TEST_F(ChooserTest, ListHasTheFocusAndTabGoesToOkThenAbbruch)
{
    // Tab skips disabled widgets. With "b" matching row 1 OK is enabled, so it belongs to the
    // ring; without a preselected row the order would go from the list straight to Abbruch.
    QByteArray name = "b"; // a row chosen: OK takes the focus
    QList<QWidget *> focus;
    choose(name, {"a", "b"}, [&](TDlgChooseTessaroGroup *form) {
        // Four readings are taken: the focus on opening and after each of three Tabs. The last one
        // must be the list again, which shows that the ring closes after the two buttons.
        focus.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus.append(QApplication::focusWidget());
        EXPECT_EQ(focus, QList<QWidget *>({form->lb, form->Button1, form->Button2, form->lb}));
        form->reject();
    });
}

// ---- preselection, then OK -------------------------------------------------

struct PreselectCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters and digits.
    const char *name;
    QByteArray current;
    QByteArrayList list;
    // The expected row, or -1 for none. It also decides what the test expects of the OK button and
    // of the answer: both are true exactly when this is 0 or more.
    int preselected;
    // The name after the call. In the cases with -1 it equals current, since the chooser is then
    // left with Abbruch.
    QByteArray afterOk;
};

// Adds the parameter to the chooser fixture, so choose() and the check for leftover windows serve
// each case too.
class Preselection : public ChooserTest, public ::testing::WithParamInterface<PreselectCase>
{
};

// With no entry preselected OK waits for one; Abbruch then keeps the name.
TEST_P(Preselection, OkTakesThePreselectedEntryOrWaitsForOne)
{
    const PreselectCase &c = GetParam();
    QByteArray name = c.current;
    // Neither start value can be a right result: -2 differs from the -1 of an empty selection, and
    // a row count of -1 differs from the 0 of the empty list. If the action never ran, even the
    // cases without a preselected row would fail.
    int seen = -2;
    int shownRows = -1;
    bool okEnabled = false;
    const bool ok = choose(name, c.list, [&](TDlgChooseTessaroGroup *form) {
        seen = selectedRow(form->lb);
        shownRows = form->lb->count();
        okEnabled = form->Button1->isEnabled();
        // A click on a disabled OK does nothing and would leave the form to the timeout in
        // choose(), so Abbruch closes it in that case.
        QTest::mouseClick(okEnabled ? form->Button1 : form->Button2, Qt::LeftButton);
    });
    EXPECT_EQ(okEnabled, c.preselected >= 0);
    EXPECT_EQ(ok, c.preselected >= 0);
    EXPECT_EQ(seen, c.preselected);
    EXPECT_EQ(shownRows, c.list.size());
    // In AsciiCaseIgnored "De.Test" goes in, row 1 matches, and "de.test" comes out: the bytes of
    // the list replace those of the caller.
    EXPECT_EQ(name, c.afterOk);
}

// In FirstOfSeveralEqual "DE.X" matches rows 1, 2 and 3, and the lowest wins. In UmlautNotFolded
// row 0 differs in the umlaut, while row 1 differs only in "DE" and is taken. The names with a
// zero byte are built with their length, 6, because a QByteArray made from a plain literal would
// end at that byte and lose the last letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, Preselection,
    ::testing::Values(
        // The list's own spelling comes back.
        PreselectCase{"AsciiCaseIgnored", "De.Test", {"alt.x", "de.test", "de.zz"}, 1, "de.test"},
        PreselectCase{"FirstOfSeveralEqual", "DE.X", {"a", "de.x", "De.X", "de.x"}, 1, "de.x"},
        PreselectCase{"EmptyNameStaysEmpty", "", {"a", "b"}, -1, ""},
        PreselectCase{"NameNotInList", "zz", {"a", "b"}, -1, "zz"},
        // Only ASCII capitals are lowered: "Ä" and "ä" differ.
        PreselectCase{"UmlautNotFolded", "de.Ä", {"de.ä", "DE.Ä"}, 1, "DE.Ä"},
        PreselectCase{"UmlautOnlyOtherCase", "de.Ä", {"de.ä"}, -1, "de.Ä"},
        PreselectCase{"EmptyList", "de.test", {}, -1, "de.test"},
        // Bytes that are no valid text come back exactly as listed.
        PreselectCase{"BytesKept", "DE.\xff\xfe", {"x", "de.\xff\xfe"}, 1, "de.\xff\xfe"},
        // Names a hostile server may report are listed and given back as they came.
        PreselectCase{"LineBreaksAndBlanks", " de.a\r\n", {"", QByteArray("de.x\0y", 6), " de.a\r\n"}, 2, " de.a\r\n"},
        PreselectCase{"Nul", QByteArray("DE.X\0Y", 6), {"", QByteArray("de.x\0y", 6)}, 1, QByteArray("de.x\0y", 6)},
        PreselectCase{"SixtyFourKilobytes", QByteArray(64 * 1024, 'X'), {"", QByteArray(64 * 1024, 'x')}, 1,
                      QByteArray(64 * 1024, 'x')}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChooserTest, PreselectedEntryIsScrolledIntoView)
{
    // The names run from de.group0 to de.group999, so the number in a name is also its row, and
    // de.group800 must be row 800. A list 277 pixels high cannot show that row without scrolling.
    QByteArrayList list;
    for (int i = 0; i < 1000; ++i)
        list.append("de.group" + QByteArray::number(i));
    QByteArray name = "de.group800";
    bool visible = false;
    choose(name, list, [&](TDlgChooseTessaroGroup *form) {
        // visualItemRect() answers in viewport coordinates, so it is compared with the viewport's
        // own rectangle. The check needs the open form and therefore stands inside the action.
        const QRect rect = form->lb->visualItemRect(form->lb->item(800));
        visible = form->lb->viewport()->rect().contains(rect);
        form->reject();
    });
    EXPECT_TRUE(visible);
}

// ---- ways to close ---------------------------------------------------------------

void clickAbbruch(TDlgChooseTessaroGroup *f) { QTest::mouseClick(f->Button2, Qt::LeftButton); }
// Sent to the widget that has the focus, as a keyboard would. The dialog gets the key only when
// that widget does not use it up.
void pressEscape(TDlgChooseTessaroGroup *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }
void closeBox(TDlgChooseTessaroGroup *f) { f->close(); }
void altA(TDlgChooseTessaroGroup *f) { QTest::keyClick(f, Qt::Key_A, Qt::AltModifier); }
// With no row selected the button is disabled and this click has no effect. ClosingWith uses the
// function where it must close the chooser, ConfirmingNothing where it must not.
void clickOk(TDlgChooseTessaroGroup *f) { QTest::mouseClick(f->Button1, Qt::LeftButton); }
// Checks the focus first, because Enter is meant to work right after opening, without a click into
// the list.
void enterInList(TDlgChooseTessaroGroup *f)
{
    EXPECT_EQ(QApplication::focusWidget(), f->lb);
    QTest::keyClick(f->lb, Qt::Key_Return);
}
void altO(TDlgChooseTessaroGroup *f) { QTest::keyClick(f, Qt::Key_O, Qt::AltModifier); }

struct CloseCase
{
    const char *name;
    // Runs after the selection has moved to row 1. It has to close the form itself; otherwise the
    // timeout in choose() reports a failure.
    void (*close)(TDlgChooseTessaroGroup *);
    // The expected answer, which also tells which name must be left: "de.b" for true, "de.a" for
    // false.
    bool result;
};

class ClosingWith : public ChooserTest, public ::testing::WithParamInterface<CloseCase>
{
};

// The user moves the selection to another row, then closes the chooser.
TEST_P(ClosingWith, AnswersAndTakesTheSelectionOnlyOnOk)
{
    const CloseCase &c = GetParam();
    QByteArray name = "de.a";
    const bool ok = choose(name, {"de.a", "de.b", "de.c"}, [&](TDlgChooseTessaroGroup *form) {
        // "de.a" is preselected in row 0, so one Down selects row 1. From here on the selection
        // differs from the caller's name, and a cancel that wrote it back would be noticed.
        QTest::keyClick(form->lb, Qt::Key_Down);
        EXPECT_EQ(selectedRow(form->lb), 1);
        c.close(form);
    });
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(name, c.result ? QByteArray("de.b") : QByteArray("de.a"));
}

// Four ways to cancel and three to confirm, all starting from the same selection. The plain
// functions fit the function pointer in CloseCase and can be reused by other tests.
INSTANTIATE_TEST_SUITE_P(Cases, ClosingWith,
                         ::testing::Values(CloseCase{"Abbruch", clickAbbruch, false},
                                           CloseCase{"Escape", pressEscape, false},
                                           CloseCase{"CloseBox", closeBox, false},
                                           CloseCase{"AltA", altA, false},
                                           CloseCase{"Ok", clickOk, true},
                                           CloseCase{"EnterInList", enterInList, true},
                                           CloseCase{"AltO", altO, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty list never enables OK, so the chooser must still be closable with Abbruch and leave the
// name as it was.
TEST_F(ChooserTest, AbbruchOnEmptyListAnswersFalse)
{
    QByteArray name = "de.x";
    EXPECT_FALSE(choose(name, {}, clickAbbruch));
    EXPECT_EQ(name, QByteArray("de.x"));
}

TEST_F(ChooserTest, DoubleClickOnEntryClosesWithThatEntry)
{
    QByteArray name = "de.a";
    const bool ok = choose(name, {"de.a", "de.b", "de.c"}, [](TDlgChooseTessaroGroup *form) {
        // Item views take mouse events on their viewport, and the rectangle is in its coordinates,
        // so the click goes there and not to the list widget itself.
        const QRect rect = form->lb->visualItemRect(form->lb->item(2));
        QTest::mouseDClick(form->lb->viewport(), Qt::LeftButton, {}, rect.center());
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, QByteArray("de.c"));
}

// The list's double-click closes the chooser wherever it lands in the list.
TEST_F(ChooserTest, DoubleClickBelowTheEntriesClosesAsOk)
{
    QByteArray name = "de.b";
    const bool ok = choose(name, {"de.a", "de.b", "de.c"}, [](TDlgChooseTessaroGroup *form) {
        const QRect last = form->lb->visualItemRect(form->lb->item(2));
        // Three row heights under the last entry is clear of all rows. The check that follows
        // makes sure the point is still inside the list. A failed ASSERT leaves only this lambda;
        // the timer in choose() then closes the form.
        const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
        ASSERT_TRUE(form->lb->viewport()->rect().contains(below));
        QTest::mouseDClick(form->lb->viewport(), Qt::LeftButton, {}, below);
    });
    EXPECT_TRUE(ok);
    // The double-click hit no entry, so the answer is the row that was preselected for "de.b".
    EXPECT_EQ(name, QByteArray("de.b"));
}

// A row chosen with a click stays chosen when the double-click that
// confirms it lands below the rows.
TEST_F(ChooserTest, ClickThenDoubleClickBelowTheEntriesTakesTheClickedEntry)
{
    // An empty name matches none of the entries, so the selection comes from the click on row 1
    // alone.
    QByteArray name;
    const bool ok = choose(name, {"de.a", "de.b", "de.c"}, [](TDlgChooseTessaroGroup *form) {
        const QRect second = form->lb->visualItemRect(form->lb->item(1));
        QTest::mouseClick(form->lb->viewport(), Qt::LeftButton, {}, second.center());
        const QRect last = form->lb->visualItemRect(form->lb->item(2));
        const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
        // A single click below the rows comes first, so that a list which drops its selection on
        // empty space is caught by the row check before the double-click confirms.
        QTest::mouseClick(form->lb->viewport(), Qt::LeftButton, {}, below);
        EXPECT_EQ(selectedRow(form->lb), 1);
        QTest::mouseDClick(form->lb->viewport(), Qt::LeftButton, {}, below);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, QByteArray("de.b"));
}

// Only the left button's double-click confirms; the right one leaves the
// chooser open, and closing it then changes nothing.
TEST_F(ChooserTest, RightButtonDoubleClickDoesNotConfirm)
{
    QByteArray name = "de.a";
    bool stillOpen = false;
    const bool ok = choose(name, {"de.a", "de.b", "de.c"}, [&](TDlgChooseTessaroGroup *form) {
        const QRect rect = form->lb->visualItemRect(form->lb->item(2));
        QTest::mouseDClick(form->lb->viewport(), Qt::RightButton, {}, rect.center());
        // Lets the event loop run, so that a close that was only queued takes effect before the
        // visibility is read.
        QTest::qWait(50);
        stillOpen = form->isVisible();
        pressEscape(form);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(ok);
    EXPECT_EQ(name, QByteArray("de.a"));
}

// Opened with nothing selected, the focus frame stands on the first row:
// the first Down selects it, and Enter confirms it.
TEST_F(ChooserTest, FirstDownSelectsTheFirstEntry)
{
    QByteArray name;
    const bool ok = choose(name, {"de.a", "de.b", "de.c"}, [](TDlgChooseTessaroGroup *form) {
        EXPECT_EQ(QApplication::focusWidget(), form->lb);
        // Nothing is selected although the list has the focus. Down must therefore go to row 0; a
        // step counted from the framed row would end on row 1.
        EXPECT_EQ(selectedRow(form->lb), -1);
        QTest::keyClick(form->lb, Qt::Key_Down);
        EXPECT_EQ(selectedRow(form->lb), 0);
        QTest::keyClick(form->lb, Qt::Key_Return);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, QByteArray("de.a"));
}

// ---- nothing selected ------------------------------------------------------------

void doubleClickBelowTheEntries(TDlgChooseTessaroGroup *f)
{
    // Needs at least one row, since the point is measured from the last one. The row is found
    // through count(), so the function does not depend on the length of the list.
    const QRect last = f->lb->visualItemRect(f->lb->item(f->lb->count() - 1));
    QTest::mouseDClick(f->lb->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 20));
}

struct ConfirmCase
{
    const char *name;
    // One attempt to confirm while nothing is selected. Unlike the action in CloseCase it must
    // leave the form open.
    void (*confirm)(TDlgChooseTessaroGroup *);
};

class ConfirmingNothing : public ChooserTest, public ::testing::WithParamInterface<ConfirmCase>
{
};

// Freshly opened without a preselected entry, the first row shows the
// focus frame but is not chosen: no way of confirming closes the chooser,
// which would hand back a name that is none. Once a row is chosen, Enter
// takes it.
TEST_P(ConfirmingNothing, KeepsTheChooserOpenUntilARowIsChosen)
{
    QByteArray name;
    bool stillOpen = false;
    // Both flags start with the opposite of what is expected, so the test fails if the action
    // never runs.
    bool okEnabled = true;
    const bool ok = choose(name, {"de.a", "de.b"}, [&](TDlgChooseTessaroGroup *form) {
        okEnabled = form->Button1->isEnabled();
        GetParam().confirm(form);
        QTest::qWait(50);
        stillOpen = form->isVisible();
        // The failed attempt must not have selected anything: Down still goes to row 0, enables
        // OK, and Enter then returns "de.a".
        QTest::keyClick(form->lb, Qt::Key_Down);
        EXPECT_TRUE(form->Button1->isEnabled());
        QTest::keyClick(form->lb, Qt::Key_Return);
    });
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, QByteArray("de.a"));
}

// enterInList, clickOk and altO are the same actions that close the chooser in ClosingWith. Only
// the missing selection makes the outcome different here.
INSTANTIATE_TEST_SUITE_P(Cases, ConfirmingNothing,
                         ::testing::Values(ConfirmCase{"EnterInList", enterInList},
                                           ConfirmCase{"Ok", clickOk},
                                           ConfirmCase{"AltO", altO},
                                           ConfirmCase{"DoubleClickBelowTheEntries", doubleClickBelowTheEntries}),
                         [](const auto &info) { return std::string(info.param.name); });

// Centred on the screen, wherever the window in front of it stands.
TEST_F(ChooserTest, IsCentredOnTheScreen)
{
    QWidget front;
    // A small active window near the corner: a chooser centred on it, and not on the screen, would
    // be far from the expected place.
    front.setGeometry(10, 10, 300, 200);
    front.show();
    QApplication::setActiveWindow(&front);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));

    QRect shown;
    QByteArray name;
    choose(name, {"de.a"}, [&](TDlgChooseTessaroGroup *form) {
        // Taken while the chooser is open, because the form is gone after the call. The frame is
        // included, so the whole window counts as centred.
        shown = form->frameGeometry();
        form->reject();
    });
    const QRect screen = front.screen()->availableGeometry();
    // Halving odd sizes can shift a centre by a pixel. An offset of (1, 0) gives length 1 and
    // passes; (1, 1) gives 2 and fails.
    EXPECT_LE((shown.center() - screen.center()).manhattanLength(), 1)
        << "shown at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
        << " on " << screen.width() << "x" << screen.height();
    front.hide();
}

TEST_F(ChooserTest, UsesTheDesignFont)
{
    // Built directly and never shown, so the font has to be in place once the constructor is done.
    TDlgChooseTessaroGroup form;
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.lb->font().pixelSize(), 11);
}

} // namespace
