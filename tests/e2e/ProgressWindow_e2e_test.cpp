#include "E2eTest.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <csignal>

namespace {

const QString WindowTitle = QStringLiteral("Trovales 1.3");
// Long enough that the run is surely still waiting while the test looks.
constexpr int NameDelayMicros = 20'000'000;
// How long the window manager keeps a new window waiting; well below the
// time trovale gives its window to come up.
constexpr int WindowManagerLagMs = 700;

// Where the window's first texts and bars stand.
const QRect GroupsText(9, 9, 60, 17);
const QRect GroupText(9, 52, 60, 17);
const QRect GroupsBar(11, 26, 257, 17);
const QRect GroupBar(10, 69, 257, 17);

// Dark letters on the light window: some of each.
bool looksLikeText(const QImage &image, const QRect &area)
{
    int dark = 0;
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int lightness = QColor(image.pixel(x, y)).lightness();
            dark += lightness < 110;
            light += lightness > 180;
        }
    }
    return dark > 20 && light > area.width() * area.height() / 2;
}

// A painted bar is light inside a frame of its own colour.
bool looksLikeBar(const QImage &image, const QRect &bar)
{
    const QColor inside(image.pixel(bar.center()));
    const QColor frame(image.pixel(bar.left(), bar.center().y()));
    return inside.lightness() > 180 && frame != inside;
}

// Whether a bar's fill reaches that share of its width: the light groove
// is darker there.
bool filledAt(const QImage &image, const QRect &bar, double share)
{
    const int x = bar.left() + int(share * bar.width());
    return QColor(image.pixel(x, bar.center().y())).lightness() < 180;
}

// The progress window of a run on a real X server, looked at while the
// run waits for a slow server.
struct ScreenCase
{
    const char *name;
    bool windowManager;
};

class ProgressWindow : public E2eTest, public ::testing::WithParamInterface<ScreenCase>
{
protected:
    void TearDown() override
    {
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.kill();
            m_windowManager.waitForFinished();
        }
        E2eTest::TearDown();
    }

    // evilwm, a small window manager that frames and maps new windows;
    // ready once it announces itself on the root window. Xvfb has only the
    // "fixed" font.
    void startWindowManager()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("evilwm")).isEmpty())
            << "evilwm is missing (Debian package evilwm)";
        m_windowManager.setProcessEnvironment(xvfbEnvironment());
        m_windowManager.setStandardOutputFile(path(QStringLiteral("evilwm.log")));
        m_windowManager.setStandardErrorFile(path(QStringLiteral("evilwm.log")), QIODevice::Append);
        m_windowManager.start(QStringLiteral("evilwm"), {QStringLiteral("-fn"), QStringLiteral("fixed")});
        ASSERT_TRUE(m_windowManager.waitForStarted()) << m_windowManager.errorString().toStdString();
        const QDeadlineTimer deadline(DefaultTimeoutMs);
        while (!windowManagerAnnounced()) {
            ASSERT_FALSE(deadline.hasExpired()) << "evilwm never came up";
            ASSERT_EQ(m_windowManager.state(), QProcess::Running) << "evilwm ended";
            QThread::msleep(20);
        }
    }

    bool windowManagerAnnounced()
    {
        const ProcessResult result
            = runUnderXvfb(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                           baseEnvironment(), 30'000);
        return result.out.contains("window id");
    }

    bool calledYet(const QByteArray &method) const
    {
        const QByteArrayList calls = standinCalls();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const QByteArray &call) { return call.startsWith(method + '\t'); });
    }

    void waitForCall(const QByteArray &method)
    {
        const QDeadlineTimer deadline(DefaultTimeoutMs);
        while (!calledYet(method)) {
            ASSERT_FALSE(deadline.hasExpired()) << method.toStdString() << " never came";
            ASSERT_EQ(trovaleOnXvfb().state(), QProcess::Running) << "trovale ended early";
            QThread::msleep(20);
        }
    }

    QString runUnderDisplay(const QString &program, const QStringList &arguments)
    {
        const ProcessResult result = runUnderXvfb(program, arguments, baseEnvironment(), 30'000);
        EXPECT_TRUE(result.ok()) << program.toStdString() << ": " << result.describe().toStdString();
        return QString::fromUtf8(result.out).trimmed();
    }

    // The id of trovale's progress window, once it exists (shown or not):
    // empty while there is none.
    QString progressWindow(const QStringList &how)
    {
        const ProcessResult result = runUnderXvfb(
            QStringLiteral("xdotool"),
            QStringList{QStringLiteral("search")} + how
                + QStringList{QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(trovaleOnXvfb().processId()),
                              QStringLiteral("--name"), QLatin1Char('^') + WindowTitle + QLatin1Char('$')},
            baseEnvironment(), 30'000);
        return QString::fromUtf8(result.out).trimmed().section(QLatin1Char('\n'), 0, 0);
    }

    void waitForProgressWindow()
    {
        const QDeadlineTimer deadline(DefaultTimeoutMs);
        while (progressWindow({}).isEmpty()) {
            ASSERT_FALSE(deadline.hasExpired()) << "trovale made no progress window";
            ASSERT_EQ(trovaleOnXvfb().state(), QProcess::Running) << "trovale ended early";
            QThread::msleep(20);
        }
    }

    void signalWindowManager(int signal) { ::kill(pid_t(m_windowManager.processId()), signal); }

    QImage grabWindow()
    {
        const QString window = progressWindow({QStringLiteral("--sync"), QStringLiteral("--onlyvisible")});
        if (window.isEmpty()) {
            ADD_FAILURE() << "the progress window is not on screen";
            return {};
        }
        const QString file = path(QStringLiteral("window.png"));
        runUnderDisplay(QStringLiteral(WINDOW_GRAB), {window, file});
        return QImage(file);
    }

    // A pair de.zz => intern.ziel of three articles, the first of which
    // takes long to load; returns once trovale has asked for it.
    void startPairWithASlowFirstArticle()
    {
        createGroup("de.zz");
        for (int n = 1; n <= 3; ++n)
            post("de.zz", "Subject: " + QByteArray::number(n) + "\n\nText\n");
        createGroup("intern.ziel");
        installTrovale("[Settings]\nintern.ziel=de.zz\n");
        recordStandinCalls();
        startStandin({QStringLiteral("--fault"), QStringLiteral("delay:1:NewsArtText:%1").arg(NameDelayMicros)});
        startTrovaleOnXvfb();
        waitForCall("NewsArtText");
    }

    QProcess m_windowManager;
};

// Without a window manager, and with one that maps the new window late:
// stopped when trovale shows it, it goes on as soon as the run makes its
// first slow call, or after a moment in which a run that waits for its
// window makes none.
TEST_P(ProgressWindow, IsPaintedWithItsFirstTextsWhileTheFirstCallWaits)
{
    if (GetParam().windowManager) {
        startWindowManager();
        signalWindowManager(SIGSTOP);
    }
    createGroup("de.test");
    createGroup("intern.ziel");
    installTrovale("[Settings]\nintern.ziel=de.*\n");
    recordStandinCalls();
    startStandin({QStringLiteral("--fault"), QStringLiteral("delay:1:NewsGrpName:%1").arg(NameDelayMicros)});
    startTrovaleOnXvfb();
    if (GetParam().windowManager) {
        waitForProgressWindow();
        const QDeadlineTimer lateMapping(WindowManagerLagMs);
        while (!calledYet("NewsGrpName") && !lateMapping.hasExpired())
            QThread::msleep(20);
        signalWindowManager(SIGCONT);
    }
    waitForCall("NewsGrpName");

    const QImage shot = grabWindow();
    ASSERT_EQ(shot.size(), QSize(276, 98));
    EXPECT_GT(QColor(shot.pixel(200, 50)).lightness(), 180) << "the window's background is not painted";
    EXPECT_TRUE(looksLikeText(shot, GroupsText)) << "no \"Gruppen:\"";
    EXPECT_TRUE(looksLikeText(shot, GroupText)) << "no \"Gruppe:\"";
    EXPECT_TRUE(looksLikeBar(shot, GroupsBar));
    EXPECT_TRUE(looksLikeBar(shot, GroupBar));
}

// A walk over groups that feed nothing, then a pair whose first article
// takes long to load: while it loads, the window shows the pair's text,
// which reaches far to the right of any group's name, and both bars.
TEST_F(ProgressWindow, ShowsThePairWhileItsFirstArticleLoads)
{
    for (int i = 0; i < 40; ++i)
        createGroup("de.a" + QByteArray::number(i));
    startPairWithASlowFirstArticle();

    const QImage shot = grabWindow();
    ASSERT_EQ(shot.size(), QSize(276, 98));
    EXPECT_TRUE(looksLikeText(shot, GroupText.translated(90, 0))) << "no \"de.zz => intern.ziel (4 P.)\"";
    EXPECT_TRUE(filledAt(shot, GroupsBar, 0.9)) << "group 41 of 42";
    EXPECT_TRUE(filledAt(shot, GroupBar, 0.12)) << "article 1 of 4";
    EXPECT_FALSE(filledAt(shot, GroupBar, 0.5));
}

// While the run waits for a slow answer, the window is uncovered: it paints
// itself anew at once, not only with the next update after the answer.
TEST_F(ProgressWindow, IsRepaintedWhileACallWaits)
{
    startPairWithASlowFirstArticle();
    ASSERT_TRUE(looksLikeText(grabWindow(), GroupText.translated(90, 0)));

    // A window over the whole screen, then gone again.
    QProcess cover;
    cover.setProcessEnvironment(xvfbEnvironment());
    cover.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("2000x2000+0+0"),
                                             QStringLiteral("Decke")});
    ASSERT_TRUE(cover.waitForStarted()) << "xmessage (Debian package x11-utils)";
    QThread::msleep(1000);
    cover.kill();
    cover.waitForFinished();
    QThread::msleep(1000);

    const QImage shot = grabWindow();
    ASSERT_EQ(shot.size(), QSize(276, 98));
    EXPECT_EQ(trovaleOnXvfb().state(), QProcess::Running) << "the answer came early";
    EXPECT_TRUE(looksLikeText(shot, GroupsText)) << "no \"Gruppen:\"";
    EXPECT_TRUE(looksLikeText(shot, GroupText.translated(90, 0))) << "no \"de.zz => intern.ziel (4 P.)\"";
    EXPECT_TRUE(looksLikeBar(shot, GroupsBar));
    EXPECT_TRUE(filledAt(shot, GroupBar, 0.12)) << "article 1 of 4";
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgressWindow,
                         ::testing::Values(ScreenCase{"BareServer", false},
                                           ScreenCase{"LateWindowManager", true}),
                         [](const ::testing::TestParamInfo<ScreenCase> &info) { return info.param.name; });

} // namespace
