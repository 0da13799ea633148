/*
 * Runs a window manager on the tests' X server and finds and watches windows through command-line
 * tools. startWindowManager() comes first where a test needs one, and TearDown() ends it before
 * the base class cleans up. xdotool and property() go through onDisplay(), which records a failure
 * without stopping the test and still returns the output, so callers must cope with an empty text.
 * waitForWindow() gives the window id that the other calls take.
 */
#include "WindowTest.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr int WindowTimeoutMs = 30'000;
}

void WindowTest::TearDown()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.kill();
        m_windowManager.waitForFinished();
    }
    E2eTest::TearDown();
}

// A window manager started the moment the server came up may find the
// display not open yet to it and end; it is started again then.
void WindowTest::startWindowManager(const WindowManagerCase &manager)
{
    const QString program = QString::fromLatin1(manager.program);
    // The fatal assertions end only this function; the calling test goes on unless it checks for a
    // fatal failure itself.
    ASSERT_FALSE(QStandardPaths::findExecutable(program).isEmpty())
        << manager.program << " is missing (Debian package " << manager.program << ")";
    const QString log = path(program + QStringLiteral(".log"));
    m_windowManager.setProcessEnvironment(xvfbEnvironment());
    // Append keeps the output of earlier starts, which a restart would otherwise wipe.
    m_windowManager.setStandardOutputFile(log, QIODevice::Append);
    m_windowManager.setStandardErrorFile(log, QIODevice::Append);
    // One deadline covers all starts together; a restart does not renew it.
    const QDeadlineTimer deadline(DefaultTimeoutMs);
    for (int starts = 1;; ++starts) {
        m_windowManager.start(program, manager.arguments);
        ASSERT_TRUE(m_windowManager.waitForStarted()) << m_windowManager.errorString().toStdString();
        while (m_windowManager.state() == QProcess::Running) {
            // Asked without onDisplay(), because a missing answer is normal while the manager is
            // still coming up and must not fail the test.
            if (runUnderXvfb(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                             baseEnvironment(), WindowTimeoutMs)
                    .out.contains("window id"))
                return;
            ASSERT_FALSE(deadline.hasExpired()) << manager.program << " never came up";
            // Waiting on the process itself: without an event loop, its
            // state would never show that it ended.
            m_windowManager.waitForFinished(20);
        }
        m_windowManager.waitForFinished();
        // The first and second end lead to another start, the third fails the test.
        ASSERT_LT(starts, 3) << manager.program << " ended " << starts << " times; see " << log.toStdString();
        QThread::msleep(200);
    }
}

QString WindowTest::onDisplay(const QString &program, const QStringList &arguments)
{
    const ProcessResult result = runUnderXvfb(program, arguments, baseEnvironment(), WindowTimeoutMs);
    if (!result.ok()) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << result.describe().toStdString();
    }
    return QString::fromUtf8(result.out).trimmed();
}

QString WindowTest::waitForWindow(const QString &title, bool needsFocus)
{
    // The title is escaped and anchored, so it must match as a whole and literally. --sync blocks
    // until a window fits, which leaves the timeout in onDisplay() as the limit. With several
    // hits, one id to a line, the first is taken.
    const QString window
        = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                   QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                   QString::number(trovaleOnXvfb().processId()), QStringLiteral("--name"),
                   QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
              .section(QLatin1Char('\n'), 0, 0);
    if (needsFocus)
        waitForFocus(window);
    return window;
}

void WindowTest::waitForFocus(const QString &window)
{
    // A failed search hands on an empty id; waiting for that would only use up the timeout.
    if (window.isEmpty()) {
        ADD_FAILURE() << "no window of trovale to wait for";
        return;
    }
    const QDeadlineTimer deadline(WindowTimeoutMs);
    // Ids are compared as text, which works because both come from xdotool; xprop writes them in
    // hexadecimal.
    while (xdotool({QStringLiteral("getwindowfocus")}) != window) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "window " << window.toStdString() << " never got the keyboard";
            return;
        }
        QThread::msleep(50);
    }
}

QString WindowTest::property(const QString &window, const char *name)
{
    const QString line = onDisplay(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QString::fromLatin1(name)});
    // Cuts at the first " = ", so a value that contains the same characters stays whole.
    const qsizetype equals = line.indexOf(QStringLiteral(" = "));
    return equals < 0 ? QString() : line.mid(equals + 3);
}
