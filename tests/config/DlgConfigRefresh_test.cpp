#include "DlgConfigFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Enabled state of butNeu, butEdit, butDel, lb2, butNeu2, butEdit2,
// butDel2, butExtra2 in this order.
using Enabled = std::array<bool, 8>;

Enabled enabledOf(const TDlgConfig &d)
{
    return {d.butNeu->isEnabled(),  d.butEdit->isEnabled(),  d.butDel->isEnabled(),
            d.lb2->isEnabled(),     d.butNeu2->isEnabled(),  d.butEdit2->isEnabled(),
            d.butDel2->isEnabled(), d.butExtra2->isEnabled()};
}

struct EnabledCase
{
    const char *name;
    int ziel; // row clicked in lb, -1 none
    int quelle; // row clicked in lb2 afterwards, -1 none
    Enabled expected;
};

class EnabledStateTest : public DlgConfigTest, public ::testing::WithParamInterface<EnabledCase>
{
};

TEST_P(EnabledStateTest, ControlsFollowTheSelection)
{
    setZiele({{"de.all", {"de.a", ";de.b", "de.*"}}, {"leer", {}}});
    TDlgConfig &d = open();
    if (GetParam().ziel >= 0)
        clickRow(d.lb, GetParam().ziel);
    if (GetParam().quelle >= 0)
        clickRow(d.lb2, GetParam().quelle);
    EXPECT_EQ(enabledOf(d), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EnabledStateTest,
    ::testing::Values(
        EnabledCase{"NothingSelected", -1, -1, {true, false, false, false, false, false, false, false}},
        EnabledCase{"TargetOnly", 0, -1, {true, true, true, true, true, false, false, false}},
        EnabledCase{"TargetAndSource", 0, 2, {true, true, true, true, true, true, true, true}},
        EnabledCase{"TargetWithoutSources", 1, -1, {true, true, true, true, true, false, false, false}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DlgConfigTest, EmptyTableOpensWithOnlyNeuEnabled)
{
    TDlgConfig &d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Trovale V1.3 von Kesselbrink konfigurieren"));
    EXPECT_EQ(enabledOf(d), (Enabled{true, false, false, false, false, false, false, false}));
    EXPECT_EQ(d.lb->count(), 0);
    EXPECT_EQ(d.lb2->count(), 0);
}

TEST_F(DlgConfigTest, ListsShowTheTableAndExcludedEntriesAsOhne)
{
    setZiele({{"De.All", {"de.test", ";de.test", ";de.test.*", "", ";", "de.*"}}, {"intern.x", {}}});
    TDlgConfig &d = open();
    EXPECT_EQ(rows(d.lb), (QStringList{QStringLiteral("De.All"), QStringLiteral("intern.x")}));
    clickRow(d.lb, 0);
    EXPECT_EQ(rows(d.lb2),
              (QStringList{QStringLiteral("de.test"), QStringLiteral("ohne de.test"),
                           QStringLiteral("ohne de.test.*"), QString(), QStringLiteral("ohne "),
                           QStringLiteral("de.*")}));
    // The display changes nothing in the table.
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"de.test", ";de.test", ";de.test.*", "", ";", "de.*"}));
}

TEST_F(DlgConfigTest, NonAsciiNamesShowAsText)
{
    setZiele({{"de.grüße", {";de.äöü"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    EXPECT_EQ(d.lb->item(0)->text(), QStringLiteral("de.grüße"));
    EXPECT_EQ(d.lb2->item(0)->text(), QStringLiteral("ohne de.äöü"));
}

// The source row stays by position when another target is clicked: kept
// where the new list is long enough, dropped otherwise.
TEST_F(DlgConfigTest, SourceRowIsKeptByPositionAcrossTargets)
{
    setZiele({{"a", {"a1", "a2", "a3", "a4"}},
              {"b", {"b1", "b2", "b3"}},
              {"c", {"c1", "c2"}},
              {"d", {"d1", "d2", "d3"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 2);

    clickRow(d.lb, 1);
    EXPECT_EQ(selectedRow(d.lb2), 2);
    EXPECT_TRUE(d.butEdit2->isEnabled());
    EXPECT_TRUE(d.butExtra2->isEnabled());

    clickRow(d.lb, 2);
    EXPECT_EQ(rows(d.lb2), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(selectedRow(d.lb2), -1);
    EXPECT_FALSE(d.butEdit2->isEnabled());
    EXPECT_FALSE(d.butDel2->isEnabled());
    EXPECT_FALSE(d.butExtra2->isEnabled());

    // Once dropped, the row does not come back.
    clickRow(d.lb, 3);
    EXPECT_EQ(selectedRow(d.lb2), -1);
}

TEST_F(DlgConfigTest, KeyboardSelectionActsLikeAClick)
{
    setZiele({{"a", {"a1"}}, {"b", {"b1", "b2"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    d.lb->setFocus();
    QTest::keyClick(d.lb, Qt::Key_Down);
    EXPECT_EQ(selectedRow(d.lb), 1);
    EXPECT_EQ(rows(d.lb2), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));

    d.lb2->setFocus();
    QTest::keyClick(d.lb2, Qt::Key_Down);
    QTest::keyClick(d.lb2, Qt::Key_Down);
    EXPECT_EQ(selectedRow(d.lb2), 1);
    EXPECT_TRUE(d.butDel2->isEnabled());
    click(d.butDel2);
    EXPECT_EQ(quellenOf(1), QByteArrayList{"b1"});
}

// Ctrl+click takes the selection away; the dialog follows.
TEST_F(DlgConfigTest, DeselectingATargetEmptiesTheSources)
{
    setZiele({{"a", {"a1"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 0);
    const QRect rect = d.lb->visualItemRect(d.lb->item(0));
    QTest::mouseClick(d.lb->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    ASSERT_EQ(selectedRow(d.lb), -1);
    EXPECT_FALSE(d.lb2->isEnabled());
    EXPECT_EQ(d.lb2->count(), 0);
    EXPECT_FALSE(d.butEdit->isEnabled());
    EXPECT_FALSE(d.butNeu2->isEnabled());
    EXPECT_FALSE(d.butDel2->isEnabled());
}

} // namespace

namespace {

QPoint belowTheRows(const QListWidget *list)
{
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    return {last.center().x(), last.bottom() + 2 * last.height()};
}

// A press on the empty space below the rows keeps the selection in both
// lists, and with it the source list and the buttons.
TEST_F(DlgConfigTest, PressBelowTheRowsKeepsBothSelections)
{
    setZiele({{"de.all", {"de.a", ";de.b", "de.*"}}, {"leer", {}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 1);

    QTest::mouseClick(d.lb2->viewport(), Qt::LeftButton, {}, belowTheRows(d.lb2));
    QTest::mouseClick(d.lb->viewport(), Qt::LeftButton, {}, belowTheRows(d.lb));
    QTest::mouseClick(d.lb->viewport(), Qt::RightButton, {}, belowTheRows(d.lb));

    EXPECT_EQ(selectedRow(d.lb), 0);
    EXPECT_EQ(selectedRow(d.lb2), 1);
    EXPECT_EQ(rows(d.lb2).size(), 3);
    EXPECT_TRUE(d.butEdit->isEnabled());
    EXPECT_TRUE(d.butEdit2->isEnabled());
    EXPECT_TRUE(d.butExtra2->isEnabled());
}

// Reached with the keyboard, a list whose focus frame stands on its first
// row selects that row with the first Down, and the dialog follows.
TEST_F(DlgConfigTest, FirstDownSelectsTheFirstRowOfEachList)
{
    setZiele({{"de.all", {"de.a", "de.b"}}, {"leer", {}}});
    TDlgConfig &d = open();
    d.butOK->setFocus();
    QTest::keyClick(d.butOK, Qt::Key_Tab, Qt::ShiftModifier); // lb2 and its buttons are disabled yet
    ASSERT_EQ(QApplication::focusWidget(), d.butNeu);
    QTest::keyClick(d.butNeu, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), d.lb);
    ASSERT_EQ(selectedRow(d.lb), -1);

    QTest::keyClick(d.lb, Qt::Key_Down);
    EXPECT_EQ(selectedRow(d.lb), 0);
    EXPECT_EQ(rows(d.lb2), (QStringList{QStringLiteral("de.a"), QStringLiteral("de.b")}));
    EXPECT_TRUE(d.butNeu2->isEnabled());

    d.lb2->setFocus(); // behind the target's speed buttons
    ASSERT_EQ(QApplication::focusWidget(), d.lb2);
    QTest::keyClick(d.lb2, Qt::Key_Space);
    EXPECT_EQ(selectedRow(d.lb2), 0);
    EXPECT_TRUE(d.butEdit2->isEnabled());
    EXPECT_EQ(selectedRow(d.lb), 0);
}

} // namespace
