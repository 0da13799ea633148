#include "WindowTest.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

const QString WindowTitle = QStringLiteral("Trovales 1.3");
// Long enough that the run is surely still waiting while the test looks.
constexpr int NameDelayMicros = 20'000'000;

// A window manager and the actions it must not offer for the window.
// Openbox gives every framed window a close and a minimise button, whatever
// the window asks for; the window refuses the close and comes back from
// being minimised.
struct FrameCase
{
    WindowManagerCase manager;
    QStringList refused;
};

void PrintTo(const FrameCase &frameCase, std::ostream *out)
{
    *out << frameCase.manager.name;
}

const WindowManagerCase Openbox{"Openbox", "openbox", {QStringLiteral("--sm-disable")}};
const WindowManagerCase IceWM{"IceWM", "icewm", {}};

const QStringList NoResizing{QStringLiteral("_NET_WM_ACTION_RESIZE"), QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ"),
                             QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")};

class ProgressFrame : public WindowTest, public ::testing::WithParamInterface<FrameCase>
{
protected:
    // A run whose first group name takes long, so that its window stays.
    QString startRunAndFindItsWindow(const WindowManagerCase &manager)
    {
        startWindowManager(manager);
        createGroup("de.test");
        createGroup("intern.ziel");
        installTrovale("[Settings]\nintern.ziel=de.*\n");
        startStandin({QStringLiteral("--fault"), QStringLiteral("delay:1:NewsGrpName:%1").arg(NameDelayMicros)});
        startTrovaleOnXvfb();
        return waitForWindow(WindowTitle, false);
    }

    // A window manager tells what it lets the user do with a window once it
    // manages it.
    QStringList allowedActions(const QString &window)
    {
        const QDeadlineTimer deadline(DefaultTimeoutMs);
        QString actions;
        while ((actions = property(window, "_NET_WM_ALLOWED_ACTIONS")).isEmpty()) {
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "the window manager never named the window's actions";
                return {};
            }
            QThread::msleep(20);
        }
        return actions.split(QStringLiteral(", "));
    }

};

// The window asks for a fixed dialog frame that can be moved, nothing
// more: a title, no system menu, no close, minimise or maximise button,
// no resizing; the window manager reports what it grants.
TEST_P(ProgressFrame, WindowManagerOffersNoButtonsAndNoResizing)
{
    const QString window = startRunAndFindItsWindow(GetParam().manager);
    ASSERT_FALSE(window.isEmpty()) << "no progress window";
    // Functions and decorations given; functions: move; decorations: border, title.
    EXPECT_EQ(property(window, "_MOTIF_WM_HINTS"), QStringLiteral("0x3, 0x4, 0xa, 0x0, 0x0"));

    const QStringList actions = allowedActions(window);
    const std::string shown = actions.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_MOVE"))) << shown;
    for (const QString &refused : GetParam().refused)
        EXPECT_FALSE(actions.contains(refused)) << refused.toStdString() << " in " << shown;

    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), window});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Geometry: 276x98"))) << geometry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, ProgressFrame,
    ::testing::Values(FrameCase{Openbox, NoResizing},
                      FrameCase{IceWM, NoResizing + QStringList{QStringLiteral("_NET_WM_ACTION_CLOSE"),
                                                                QStringLiteral("_NET_WM_ACTION_MINIMIZE")}}),
    [](const auto &info) { return std::string(info.param.manager.name); });

} // namespace
