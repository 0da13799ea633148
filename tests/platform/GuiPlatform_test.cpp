/*
 * Starts a separate probe program under chosen variables and arguments and checks what it prints:
 * the platform list chosen, the platform Qt took, and whether that counts as headless. A process
 * of its own is needed because Qt settles its platform once, when the application object is made.
 * The table covers runs without a usable display, and the last test starts an Xvfb server to cover
 * a display that answers.
 */
#include "platform/GuiPlatform.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
// A display number no X server answers on.
const QString DeadDisplay = QStringLiteral(":4711");

struct ProbeResult
{
    // Stays -1 for a probe that did not start, timed out or crashed, so the check for 0 fails
    // before the lines are used.
    int exitCode = -1;
    QStringList lines; // chosen QT_QPA_PLATFORM, platform taken, headless/display
    QString errors;
};

// Runs the probe with only the given display variables and arguments.
ProbeResult runProbe(const QList<QPair<QString, QString>> &variables, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values inherited from the test run would decide the outcome: a QT_QPA_PLATFORM already set,
    // for one, is kept by the program.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    for (const auto &[name, value] : variables)
        env.insert(name, value);

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/gui_platform_probe"),
                arguments);
    ProbeResult result;
    // On a timeout the default result goes back, and the QProcess destructor kills the probe.
    if (!probe.waitForFinished(30000))
        return result;
    result.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    // The output ends in a newline, so three printed lines split into four entries, the last one
    // empty. The tests therefore ask for at least three.
    result.lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    result.errors = QString::fromLocal8Bit(probe.readAllStandardError());
    return result;
}

struct PlatformCase
{
    const char *name;
    QList<QPair<QString, QString>> variables;
    QStringList arguments;
    const char *chosen;
    const char *taken;
};

class GuiPlatformTest : public ::testing::TestWithParam<PlatformCase>
{
};

TEST_P(GuiPlatformTest, AnApplicationComesUpWithoutAWorkingDisplay)
{
    const PlatformCase &c = GetParam();
    const ProbeResult result = runProbe(c.variables, c.arguments);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_GE(result.lines.size(), 3) << result.errors.toStdString();
    EXPECT_EQ(result.lines[0], QLatin1String(c.chosen));
    EXPECT_EQ(result.lines[1], QLatin1String(c.taken));
    EXPECT_EQ(result.lines[2], QStringLiteral("headless"));
}

const QPair<QString, QString> Display{QStringLiteral("DISPLAY"), DeadDisplay};

// Qt tries a list such as "xcb;offscreen" from left to right: with no server on the display, xcb
// fails and offscreen is taken. A platform given by variable or argument is used without such a
// list.
INSTANTIATE_TEST_SUITE_P(
    Choices, GuiPlatformTest,
    ::testing::Values(
        PlatformCase{"NoDisplayAtAll", {}, {}, "offscreen", "offscreen"},
        PlatformCase{"DisplayThatDoesNotAnswer", {Display}, {}, "xcb;offscreen", "offscreen"},
        PlatformCase{"WaylandOnlyThatDoesNotAnswer",
                     {{QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("trovale-none")}}, {},
                     "wayland;xcb;offscreen", "offscreen"},
        PlatformCase{"PlatformVariableIsKept",
                     {Display, {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal")}}, {},
                     "minimal", "minimal"},
        PlatformCase{"PlatformArgumentIsKept", {Display},
                     {QStringLiteral("-platform"), QStringLiteral("minimal")}, "", "minimal"},
        PlatformCase{"DoubleDashPlatformArgumentIsKept", {Display},
                     {QStringLiteral("--platform"), QStringLiteral("offscreen")}, "", "offscreen"}),
    [](const auto &info) { return std::string(info.param.name); });

// A display that answers is used.
TEST(GuiPlatformDisplayTest, AWorkingDisplayIsUsed)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess server;
    // -displayfd 1: the server picks a free number and prints it when ready.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForReadyRead(20000));
    // The server prints a bare number and a newline, so "99\n" becomes ":99".
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());

    const ProbeResult result = runProbe({{QStringLiteral("DISPLAY"), display}}, {});
    // Stopped before the assertions, since a failing ASSERT leaves the test at once and would skip
    // the orderly end.
    server.terminate();
    server.waitForFinished(5000);

    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_GE(result.lines.size(), 3);
    EXPECT_EQ(result.lines[0], QStringLiteral("xcb;offscreen"));
    EXPECT_EQ(result.lines[1], QStringLiteral("xcb"));
    EXPECT_EQ(result.lines[2], QStringLiteral("display"));
}
} // namespace
