#pragma once

#include "config/ConfigState.h"
#include "config/TDlgConfig.h"
#include "support/FakeMessageBoxes.h"
#include "support/FakeNewsServer.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

class QListWidget;
class QMenu;
class QToolButton;

struct ZielDef
{
    QByteArray name;
    QByteArrayList quellen;
};

// What a group chooser showed while it was open.
struct ChooserSeen
{
    bool shown = false;
    QStringList rows;
    QString preselected; // empty when no row was selected
};

// How the test answers a chooser: OK with a row picked (or none), or Abbruch.
struct ChooserAnswer
{
    std::optional<QString> pick;
    bool ok = true;

    static ChooserAnswer ok_(const QString &row) { return {row, true}; }
    static ChooserAnswer okWithoutRow() { return {std::nullopt, true}; }
    static ChooserAnswer cancel() { return {std::nullopt, false}; }
};

// A fresh module state, a fake server with a small catalogue, recorded
// message boxes, and the dialog shown (not modal) so that the test clicks
// its real widgets.
class DlgConfigTest : public ::testing::Test
{
public:
    static QStringList rows(const QListWidget *list);
    static int selectedRow(const QListWidget *list);
    static void clickRow(QListWidget *list, int row);
    static void click(QToolButton *button);
    // Clicks the item in the open popup menu.
    static void clickMenuItem(QMenu *menu, QAction *item);

protected:
    void SetUp() override;
    void TearDown() override;

    static void setZiele(std::initializer_list<ZielDef> ziele);
    static QByteArrayList quellenOf(size_t ziel);
    static QByteArrayList zielNamen();

    TDlgConfig &open();

    // Runs trigger, answering the group chooser that it must open.
    ChooserSeen throughChooser(const std::function<void()> &trigger, const ChooserAnswer &answer);
    // Runs trigger and checks that no modal window opened meanwhile.
    void expectNoChooser(const std::function<void()> &trigger);

    // Selects target and source row by clicking, then opens Extras.
    void openExtras(int ziel, int quelle);

    FakeMessageBoxes boxes;
    FakeNewsWorld world;
    std::unique_ptr<TDlgConfig> dialog;
};

// The catalogue of the fake server, in server order.
extern const QByteArrayList ServerGroups;

// The cases of the parameterised tests live in each test file's unnamed
// namespace, which is this one: there they print as their name.
namespace {
template<typename Case>
    requires requires(const Case &c) {
        { c.name } -> std::convertible_to<const char *>;
    }
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}
} // namespace
