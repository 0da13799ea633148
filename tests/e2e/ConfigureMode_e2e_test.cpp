#include "E2eTest.h"

#include <QDeadlineTimer>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>

namespace {

const QString DialogTitle = QStringLiteral("Trovale V1.3 von Kesselbrink konfigurieren");

const QByteArray Before = "[Settings]\r\n"
                          "A=De.X , b\r\n"
                          "[Groups]\r\n"
                          "A/de.x=7\r\n";

struct KeyCase
{
    const char *name;
    const char *key;
    QByteArray after;
};

// Configure mode with a real window on a private X server; xdotool finds the
// dialog and types into it as a user would.
class ConfigureModeWindow : public E2eTest
{
protected:
    // Starts "trovale /cfg" on the private display without waiting for it.
    void startConfigure() { startTrovaleOnXvfb({QStringLiteral("/cfg")}); }

    QString xdotool(const QStringList &arguments)
    {
        const ProcessResult result
            = runUnderXvfb(QStringLiteral("xdotool"), arguments, baseEnvironment(), 30'000);
        if (!result.ok()) {
            ADD_FAILURE() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                          << result.describe().toStdString();
        }
        return QString::fromUtf8(result.out).trimmed();
    }

    // The window id of the shown dialog; waits until it has the keyboard.
    QString waitForDialog() { return waitForWindow(DialogTitle); }

    // The window of trovale with this title; waits until it has the keyboard.
    QString waitForWindow(const QString &title)
    {
        const QString window
            = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(trovaleOnXvfb().processId()), QStringLiteral("--name"),
                       QLatin1Char('^') + title + QLatin1Char('$')})
                  .section(QLatin1Char('\n'), 0, 0);
        waitForFocus(window);
        return window;
    }

    // A window that never gets the keyboard fails the test: the keys sent
    // next would go elsewhere.
    void waitForFocus(const QString &window)
    {
        ASSERT_FALSE(window.isEmpty()) << "no window of trovale to wait for";
        const QDeadlineTimer deadline(30'000);
        while (xdotool({QStringLiteral("getwindowfocus")}) != window) {
            ASSERT_FALSE(deadline.hasExpired()) << "window " << window.toStdString() << " never got the keyboard";
            QThread::msleep(50);
        }
    }

    // A left click at a point of the window's client area.
    void clickAt(const QString &window, const QPoint &point)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(point.x()),
                 QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    void key(const char *name) { xdotool({QStringLiteral("key"), QString::fromLatin1(name)}); }

    // The window's place and size on the screen, from xdotool's
    // "Position: X,Y (screen: 0)" and "Geometry: WxH".
    QRect geometryOf(const QString &window)
    {
        const QString text = xdotool({QStringLiteral("getwindowgeometry"), window});
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"),
                                 QRegularExpression::DotMatchesEverythingOption)
                  .match(text);
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
    }

    QSize screenSize()
    {
        const QStringList size = xdotool({QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
        return {size.value(0).toInt(), size.value(1).toInt()};
    }
};

class ConfigureMode : public ConfigureModeWindow, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(ConfigureMode, KeyClosesTheDialogWithExitCodeZero)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is missing (Debian package xdotool)";
    installTrovale(Before);
    startConfigure();

    const QString window = waitForDialog();
    ASSERT_FALSE(window.isEmpty()) << "no dialog window appeared";
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), window});
    EXPECT_TRUE(geometry.contains(QStringLiteral("Geometry: 448x342"))) << geometry.toStdString();

    xdotool({QStringLiteral("key"), QString::fromLatin1(GetParam().key)});
    ASSERT_TRUE(trovaleOnXvfb().waitForFinished(30'000)) << "trovale did not end";
    EXPECT_EQ(trovaleOnXvfb().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(trovaleOnXvfb().exitCode(), 0);
    EXPECT_EQ(readIni(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfigureMode,
                         ::testing::Values(KeyCase{"Escape", "Escape", Before},
                                           // OK writes the table as it was read: patterns lower-cased and
                                           // trimmed, the target's name as it stood; [Groups] untouched.
                                           KeyCase{"Return", "Return",
                                                   "[Groups]\r\nA/de.x=7\r\n[Settings]\r\nA=de.x,b\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Centre of the speed button "Neu" of the targets, in the
// dialog's client area (the panel at 12, 10 plus the button's place in it).
const QPoint NeuButton(12 + 11 + 55 / 2, 10 + 31 + 20 / 2);

// Enter in a chooser that "Neu" just opened, with no row chosen yet, adds
// no target without a name: the chooser waits for a row, and OK of the
// dialog then saves the table as it was.
TEST_F(ConfigureModeWindow, EnterInAFreshChooserAddsNoTarget)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is missing (Debian package xdotool)";
    createGroup("de.x");
    createGroup("de.y");
    startStandin();
    installTrovale(Before);
    startConfigure();

    const QString dialog = waitForDialog();
    ASSERT_FALSE(dialog.isEmpty()) << "no dialog window appeared";
    clickAt(dialog, NeuButton);
    const QString chooser = waitForWindow(QStringLiteral("Tessarogruppe auswählen"));
    ASSERT_FALSE(chooser.isEmpty()) << "no chooser appeared";
    key("Return"); // no row chosen: nothing happens
    QThread::msleep(300);
    waitForFocus(chooser);
    key("Escape");
    waitForFocus(dialog);
    key("Return"); // OK of the dialog

    ASSERT_TRUE(trovaleOnXvfb().waitForFinished(30'000)) << "trovale did not end";
    EXPECT_EQ(trovaleOnXvfb().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(trovaleOnXvfb().exitCode(), 0);
    EXPECT_EQ(readIni(), QByteArray("[Groups]\r\nA/de.x=7\r\n[Settings]\r\nA=de.x,b\r\n"));
}

// The chooser stands in the middle of the screen, also when the dialog that
// opens it has been moved to a corner.
TEST_F(ConfigureModeWindow, ChooserIsCentredOnTheScreen)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is missing (Debian package xdotool)";
    createGroup("de.x");
    startStandin();
    installTrovale(Before);
    startConfigure();

    const QString dialog = waitForDialog();
    ASSERT_FALSE(dialog.isEmpty()) << "no dialog window appeared";
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), dialog, QStringLiteral("0"),
             QStringLiteral("0")});
    ASSERT_EQ(geometryOf(dialog).topLeft(), QPoint(0, 0));
    clickAt(dialog, NeuButton);
    const QString chooser = waitForWindow(QStringLiteral("Tessarogruppe auswählen"));
    ASSERT_FALSE(chooser.isEmpty()) << "no chooser appeared";

    const QRect shown = geometryOf(chooser);
    const QRect behind = geometryOf(dialog);
    const QSize screen = screenSize();
    const std::string where = QStringLiteral("chooser at %1,%2, dialog at %3,%4, screen %5x%6")
                                  .arg(shown.x())
                                  .arg(shown.y())
                                  .arg(behind.x())
                                  .arg(behind.y())
                                  .arg(screen.width())
                                  .arg(screen.height())
                                  .toStdString();
    EXPECT_EQ(shown.size(), QSize(405, 322));
    EXPECT_LE(std::abs(shown.center().x() - screen.width() / 2), 2) << where;
    EXPECT_LE(std::abs(shown.center().y() - screen.height() / 2), 2) << where;

    key("Escape"); // the chooser
    waitForFocus(dialog);
    key("Escape"); // the dialog
    ASSERT_TRUE(trovaleOnXvfb().waitForFinished(30'000)) << "trovale did not end";
    EXPECT_EQ(trovaleOnXvfb().exitCode(), 0);
    EXPECT_EQ(readIni(), Before);
}

} // namespace
