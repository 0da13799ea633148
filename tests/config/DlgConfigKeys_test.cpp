#include "DlgConfigFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// A key on a focused control of the dialog, and what it must open.
struct KeyCase
{
    const char *name;
    const char *control;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *opens; // "chooser", "question", or a popup menu's name
};

class DialogKey : public DlgConfigTest, public ::testing::WithParamInterface<KeyCase>
{
};

// Target and source selected, so that every speed button is enabled.
TEST_P(DialogKey, OpensWhatTheSpeedButtonOpens)
{
    const KeyCase &c = GetParam();
    setZiele({{"de.all", {"de.test", "de.comp.*"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 0);
    auto *control = d.findChild<QWidget *>(QLatin1String(c.control));
    ASSERT_NE(control, nullptr);
    control->setFocus();
    const auto press = [&] { QTest::keyClick(control, c.key, c.modifiers); };

    const QByteArray opens(c.opens);
    if (opens == "chooser") {
        EXPECT_TRUE(throughChooser(press, ChooserAnswer::cancel()).shown);
    } else if (opens == "question") {
        boxes.nextAnswers.append(false);
        press();
        EXPECT_EQ(boxes.shown.size(), 1);
    } else {
        auto *menu = d.findChild<QMenu *>(QLatin1String(c.opens));
        ASSERT_NE(menu, nullptr);
        press();
        EXPECT_TRUE(menu->isVisible());
        menu->close();
    }
    EXPECT_EQ(quellenOf(0), (QByteArrayList{"de.test", "de.comp.*"}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKey,
    ::testing::Values(KeyCase{"InsertOnTargets", "lb", Qt::Key_Insert, {}, "chooser"},
                      KeyCase{"F2OnTargets", "lb", Qt::Key_F2, {}, "chooser"},
                      KeyCase{"DeleteOnTargets", "lb", Qt::Key_Delete, {}, "question"},
                      KeyCase{"InsertOnSources", "lb2", Qt::Key_Insert, {}, "popNeu2"},
                      KeyCase{"F2OnSources", "lb2", Qt::Key_F2, {}, "chooser"},
                      KeyCase{"MenuKeyOnSources", "lb2", Qt::Key_Menu, {}, "popExtras"},
                      KeyCase{"ShiftF10OnSources", "lb2", Qt::Key_F10, Qt::ShiftModifier, "popExtras"},
                      KeyCase{"EnterOnNeu", "butNeu", Qt::Key_Return, {}, "chooser"},
                      KeyCase{"SpaceOnNeu", "butNeu", Qt::Key_Space, {}, "chooser"},
                      KeyCase{"EnterOnExtras", "butExtra2", Qt::Key_Return, {}, "popExtras"}),
    [](const auto &info) { return std::string(info.param.name); });

// Delete on the sources deletes the selected entry, as the speed button does.
TEST_F(DlgConfigTest, DeleteOnSourcesDeletesTheEntry)
{
    setZiele({{"de.all", {"de.test", "de.comp.*"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    clickRow(d.lb2, 0);
    QTest::keyClick(d.lb2, Qt::Key_Delete);
    EXPECT_EQ(quellenOf(0), QByteArrayList{"de.comp.*"});
}

// A key whose speed button is disabled does nothing: no target chosen,
// Delete and F2 on the targets open nothing.
TEST_F(DlgConfigTest, KeysOfDisabledButtonsDoNothing)
{
    setZiele({{"de.all", {"de.test"}}});
    TDlgConfig &d = open();
    d.lb->setFocus();
    expectNoChooser([&] {
        QTest::keyClick(d.lb, Qt::Key_F2);
        QTest::keyClick(d.lb, Qt::Key_Delete);
    });
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(zielNamen(), QByteArrayList{"de.all"});
}

// The mouse leaves the focus where it was: a click on a speed button does
// not take it from the list.
TEST_F(DlgConfigTest, ClickOnASpeedButtonLeavesTheFocus)
{
    setZiele({{"de.all", {"de.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    d.lb->setFocus();
    click(d.butNeu2);
    EXPECT_EQ(QApplication::focusWidget(), d.lb);
    d.popNeu2->close();
}

} // namespace
