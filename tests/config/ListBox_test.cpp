/*
 * Sends mouse and key events to a visible ListBox with three rows and checks its selection, its
 * current row and its dblClick signal. The fixture builds, shows and activates a new list for each
 * test, since focus depends on an active window. Mouse events go to the viewport, whose
 * coordinates the row rectangles use, while keys go to the list itself. Selected and current row
 * are checked separately, because the focus frame can stand on a row that is not selected.
 */
#include "config/ListBox.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>

namespace {

// Cases print as their name.
template<typename Case>
    requires requires(const Case &c) {
        { c.name } -> std::convertible_to<const char *>;
    }
// Found by argument-dependent lookup, as the case types are in the same namespace. Without it
// gtest would print a case as raw bytes.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class ListBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.addItems({QStringLiteral("de.a"), QStringLiteral("de.b"), QStringLiteral("de.c")});
        // The height has to leave empty space below the three rows, which belowTheRows relies on.
        list.resize(200, 150);
        list.show();
        QApplication::setActiveWindow(&list);
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on an
        // inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    }

    // Returns -1 when nothing is selected, the same value currentRow gives for no current row.
    int selectedRow() const
    {
        const QList<QListWidgetItem *> items = list.selectedItems();
        return items.isEmpty() ? -1 : list.row(items.first());
    }

    QPoint centreOf(int row) const { return list.visualItemRect(list.item(row)).center(); }

    // A point in the empty space below the last row.
    QPoint belowTheRows() const
    {
        const QRect last = list.visualItemRect(list.item(list.count() - 1));
        // Goes two row heights below the last row. With rows 16 pixels high the last one ends at
        // 47 and the point lies at 79.
        const QPoint below(last.center().x(), last.bottom() + 2 * last.height());
        // With a larger font the point could fall outside the viewport or onto a row; these checks
        // report that instead of letting the presses test something else.
        EXPECT_TRUE(list.viewport()->rect().contains(below));
        EXPECT_EQ(list.itemAt(below), nullptr);
        return below;
    }

    ListBox list;
};

TEST_F(ListBoxTest, IsASingleSelectionList)
{
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
}

// ---- presses on the empty space below the rows -------------------------------------

class PressBelowRows : public ListBoxTest, public ::testing::WithParamInterface<Qt::MouseButton>
{
};

TEST_P(PressBelowRows, KeepsTheSelection)
{
    // Selects the middle row, so a jump to the first or last row would be noticed as well as a
    // lost selection.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(1));
    ASSERT_EQ(selectedRow(), 1);
    // Created after the first click, so it counts only what the presses below the rows cause. It
    // also catches a selection that is cleared and then restored.
    QSignalSpy changes(&list, &QListWidget::itemSelectionChanged);

    QTest::mouseClick(list.viewport(), GetParam(), {}, belowTheRows());
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(list.currentRow(), 1);
    QTest::mouseDClick(list.viewport(), GetParam(), {}, belowTheRows());
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(changes.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PressBelowRows,
                         ::testing::Values(Qt::LeftButton, Qt::RightButton, Qt::MiddleButton));

// A press on a row still selects it, and the list takes the focus from a
// press anywhere in it.
TEST_F(ListBoxTest, PressOnARowSelectsItAndBelowTakesTheFocus)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(selectedRow(), 2);
    // The click on the row has already given the list the focus, so it must be taken away for the
    // later check to mean anything.
    list.clearFocus();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, belowTheRows());
    EXPECT_TRUE(list.hasFocus());
    EXPECT_EQ(selectedRow(), 2);
}

// ---- double-click -------------------------------------------------------------------

struct DblClickCase
{
    const char *name;
    Qt::MouseButton button;
    bool onRow;
    // How often dblClick is expected; a double-click counts once, although it also contains an
    // ordinary press.
    int signals;
};

class DoubleClick : public ListBoxTest, public ::testing::WithParamInterface<DblClickCase>
{
};

// Only the left button's double-click is the list's double-click, on a row
// and below the rows alike.
TEST_P(DoubleClick, ReportsOnlyTheLeftButton)
{
    const DblClickCase &c = GetParam();
    QSignalSpy spy(&list, &ListBox::dblClick);
    QTest::mouseDClick(list.viewport(), c.button, {}, c.onRow ? centreOf(1) : belowTheRows());
    EXPECT_EQ(spy.count(), c.signals);
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleClick,
                         ::testing::Values(DblClickCase{"LeftOnRow", Qt::LeftButton, true, 1},
                                           DblClickCase{"LeftBelow", Qt::LeftButton, false, 1},
                                           DblClickCase{"RightOnRow", Qt::RightButton, true, 0},
                                           DblClickCase{"RightBelow", Qt::RightButton, false, 0},
                                           DblClickCase{"MiddleOnRow", Qt::MiddleButton, true, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- keys with nothing selected ---------------------------------------------------------

struct KeyCase
{
    const char *name;
    Qt::Key key;
    int current; // the row with the focus frame before the key
    // Expected after the key, for the selected row and the current row alike.
    int selected;
};

class FirstKey : public ListBoxTest, public ::testing::WithParamInterface<KeyCase>
{
};

// The focus frame stands on a row without selecting it; the first key
// selects that row (Home: the first row) instead of moving past it.
TEST_P(FirstKey, SelectsTheFramedRow)
{
    const KeyCase &c = GetParam();
    list.setCurrentItem(nullptr);
    // A list that already has the focus would get no focus event from setFocus. Entering it by Tab
    // without a current row puts the frame on the first row and selects nothing.
    list.clearFocus();
    list.setFocus(Qt::TabFocusReason);
    // NoUpdate moves only the frame; setCurrentRow would select the row too and spoil the starting
    // state.
    if (c.current != 0)
        list.selectionModel()->setCurrentIndex(list.model()->index(c.current, 0),
                                               QItemSelectionModel::NoUpdate);
    // Both preconditions are confirmed before the key is sent, so a failure below is due to the
    // key.
    ASSERT_EQ(list.currentRow(), c.current) << "the focus frame";
    ASSERT_EQ(selectedRow(), -1);

    QTest::keyClick(&list, c.key);
    // Down with the frame on row 1 selects row 1, not row 2. Home and End go to their own ends
    // from wherever the frame is, here from 1 to 0 and from 0 to 2.
    EXPECT_EQ(selectedRow(), c.selected);
    EXPECT_EQ(list.currentRow(), c.selected);
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstKey,
                         ::testing::Values(KeyCase{"Down", Qt::Key_Down, 0, 0},
                                           KeyCase{"Home", Qt::Key_Home, 0, 0},
                                           KeyCase{"Space", Qt::Key_Space, 0, 0},
                                           KeyCase{"Up", Qt::Key_Up, 0, 0},
                                           KeyCase{"DownOnSecond", Qt::Key_Down, 1, 1},
                                           KeyCase{"HomeOnSecond", Qt::Key_Home, 1, 0},
                                           KeyCase{"End", Qt::Key_End, 0, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// With a row selected, the keys move as usual.
TEST_F(ListBoxTest, KeysMoveFromASelectedRow)
{
    list.setFocus();
    // Selects the row as well as making it current, which sets this test apart from the framed but
    // unselected start above.
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 1);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 2);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(selectedRow(), 0);
}

TEST_F(ListBoxTest, KeysOnAnEmptyListDoNothing)
{
    list.clear();
    list.setFocus();
    // With no rows there is nothing to frame or select, so both values must stay at -1 after all
    // three keys.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Home, Qt::Key_Space})
        QTest::keyClick(&list, key);
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(list.currentRow(), -1);
}

} // namespace
