/*
 * Sets up and drives the configuration dialog for its tests. SetUp() clears the module state and
 * installs the fake server, but the dialog is built only by open(), so a test can first define
 * targets or make the server fail. The click helpers then send mouse events to the real widgets,
 * and throughChooser() and expectNoChooser() deal with a modal window that a click may open.
 * TearDown() undoes this in reverse and checks that no window is left.
 */
#include "DlgConfigFixture.h"

#include "client/NewsServer.h"
#include "client/WalkState.h"
#include "config/DlgChooseTessaroGroup.h"
#include "support/ModalHelper.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// The order matters to the tests: conversions insert groups in this order, listings show them
// backwards, and a failure at index 3 strikes at "de.comp.x".
const QByteArrayList ServerGroups
    = {"de.all", "de.comp.a", "de.comp.b", "de.comp.x", "de.test", "at.test", "intern.archiv"};

void DlgConfigTest::SetUp()
{
    resetConfigState();
    resetWalkState();
    for (const QByteArray &group : ServerGroups)
        world.addGroup(group, 1, 0);
    world.installFactory();
}

void DlgConfigTest::TearDown()
{
    // The dialog goes first, so it is destroyed while the fake server's factory is still installed
    // and is not among the windows checked below.
    dialog.reset();
    setNewsServerFactory({});
    for (QWidget *w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible()) << "window left open: " << w->objectName().toStdString() << " "
                                     << w->metaObject()->className();
    }
}

void DlgConfigTest::setZiele(std::initializer_list<ZielDef> ziele)
{
    Ziele.clear();
    for (const ZielDef &ziel : ziele)
        Ziele.push_back({ziel.name, std::make_unique<SourceList>(ziel.quellen)});
}

QByteArrayList DlgConfigTest::quellenOf(size_t ziel)
{
    return *Ziele.at(ziel).quellen;
}

QByteArrayList DlgConfigTest::zielNamen()
{
    QByteArrayList namen;
    for (const Ziel &ziel : Ziele)
        namen.append(ziel.name);
    return namen;
}

TDlgConfig &DlgConfigTest::open()
{
    // A second call replaces the dialog and deletes the earlier one, so references from an earlier
    // call must not be used any more.
    dialog = std::make_unique<TDlgConfig>();
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return *dialog;
}

QStringList DlgConfigTest::rows(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

int DlgConfigTest::selectedRow(const QListWidget *list)
{
    const QList<QListWidgetItem *> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

void DlgConfigTest::clickRow(QListWidget *list, int row)
{
    // A failed ASSERT returns only from this helper; the calling test goes on.
    ASSERT_LT(row, list->count());
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void DlgConfigTest::click(QToolButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void DlgConfigTest::clickMenuItem(QMenu *menu, QAction *item)
{
    ASSERT_TRUE(menu->isVisible()) << menu->objectName().toStdString() << " is not open";
    ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString() << " is hidden";
    const QPoint centre = menu->actionGeometry(item).center();
    // The pointer moves onto the item before the click, as a real one would. The position is in
    // the menu's own coordinates.
    QTest::mouseMove(menu, centre);
    QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
}

ChooserSeen DlgConfigTest::throughChooser(const std::function<void()> &trigger, const ChooserAnswer &answer)
{
    // Filled by the callback while trigger runs. If no chooser came, shown stays false and the
    // rest stays empty.
    ChooserSeen seen;
    ModalHelper helper([&](QWidget *modal) {
        auto *chooser = qobject_cast<TDlgChooseTessaroGroup *>(modal);
        if (!chooser) {
            ADD_FAILURE() << "the modal window is not the group chooser";
            modal->close();
            return;
        }
        seen.shown = true;
        seen.rows = rows(chooser->lb);
        const int preselected = selectedRow(chooser->lb);
        if (preselected >= 0)
            seen.preselected = chooser->lb->item(preselected)->text();
        if (answer.pick) {
            const QList<QListWidgetItem *> found = chooser->lb->findItems(*answer.pick, Qt::MatchExactly);
            if (found.isEmpty())
                ADD_FAILURE() << "chooser does not offer " << answer.pick->toStdString();
            else
                chooser->lb->setCurrentItem(found.first());
        } else {
            // Drops a preselected row too, so that an answer without a pick really leaves the
            // chooser with no selection.
            chooser->lb->clearSelection();
        }
        if (answer.ok && !answer.pick)
            chooser->accept(); // OK waits for a row; the dialog still copes with a chooser that did not
        else
            (answer.ok ? chooser->Button1 : chooser->Button2)->click();
    });
    trigger();
    return seen;
}

void DlgConfigTest::expectNoChooser(const std::function<void()> &trigger)
{
    // Shared and captured by value, so a callback that runs after this function has returned still
    // has a valid flag to write to.
    auto opened = std::make_shared<bool>(false);
    whenModal(
        [opened](QWidget *modal) {
            *opened = true;
            modal->close();
        },
        20);
    trigger();
    // Keeps the event loop running after trigger, so that a window which opens late is noticed as
    // well.
    QTest::qWait(60);
    EXPECT_FALSE(*opened) << "a modal window opened";
}

void DlgConfigTest::openExtras(int ziel, int quelle)
{
    // Target before source: the second list shows the sources of the selected target, so the row
    // clicked next depends on this one.
    clickRow(dialog->lb, ziel);
    clickRow(dialog->lb2, quelle);
    click(dialog->butExtra2);
}
