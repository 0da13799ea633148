#include "E2eTest.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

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
class ConfigureMode : public E2eTest, public ::testing::WithParamInterface<KeyCase>
{
protected:
    void TearDown() override
    {
        if (m_trovale.state() != QProcess::NotRunning) {
            m_trovale.kill();
            m_trovale.waitForFinished();
        }
        E2eTest::TearDown();
    }

    // Starts "trovale /cfg" on the private display without waiting for it.
    void startConfigure()
    {
        QProcessEnvironment environment = baseEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), startXvfb());
        m_trovale.setProcessEnvironment(environment);
        m_trovale.setWorkingDirectory(trovale().dir());
        m_trovale.setStandardOutputFile(path(QStringLiteral("trovale.log")));
        m_trovale.setStandardErrorFile(path(QStringLiteral("trovale.log")), QIODevice::Append);
        m_trovale.start(trovale().executable(), {QStringLiteral("/cfg")});
        ASSERT_TRUE(m_trovale.waitForStarted()) << m_trovale.errorString().toStdString();
    }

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
    QString waitForDialog()
    {
        const QString window
            = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(m_trovale.processId()), QStringLiteral("--name"),
                       QLatin1Char('^') + DialogTitle + QLatin1Char('$')})
                  .section(QLatin1Char('\n'), 0, 0);
        const QDeadlineTimer deadline(10'000);
        while (!window.isEmpty() && xdotool({QStringLiteral("getwindowfocus")}) != window
               && !deadline.hasExpired())
            QThread::msleep(50);
        return window;
    }

    QProcess m_trovale;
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
    ASSERT_TRUE(m_trovale.waitForFinished(30'000)) << "trovale did not end";
    EXPECT_EQ(m_trovale.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_trovale.exitCode(), 0);
    EXPECT_EQ(readIni(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfigureMode,
                         ::testing::Values(KeyCase{"Escape", "Escape", Before},
                                           // OK writes the table as it was read: patterns lower-cased and
                                           // trimmed, the target's name as it stood; [Groups] untouched.
                                           KeyCase{"Return", "Return",
                                                   "[Groups]\r\nA/de.x=7\r\n[Settings]\r\nA=de.x,b\r\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
