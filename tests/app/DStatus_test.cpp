/*
 * Drives the status window through its free functions and checks it at three levels: the values
 * its widgets hold, the number of paint events they receive, and the pixels on screen. The window
 * and its clock are shared by the whole process, so the fixture installs a hand-moved clock before
 * each test and closes the window after it. Tests open the window first, then send texts, ranges
 * and positions, moving the clock to place each update inside or beyond a 16 ms frame.
 * Parameterised suites repeat the same checks for both bars, for limit values and for different
 * walks over groups. Tests about painting compare a grab of the screen with a fresh rendering,
 * because a widget can already hold a value that it has not yet painted.
 */
#include "app/DStatus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace {

// Base of the suites here. A new fixture object is made for each test, so its time starts at zero
// again, while the window and the installed clock live outside it and have to be put back by hand.
class DStatusTest : public ::testing::Test
{
public:
    // Public because the walk lambdas further down are not members and move the clock through a
    // reference to the fixture. The clock counts in nanoseconds: 20 milliseconds add 20,000,000.
    void advanceMilliseconds(qint64 milliseconds) { now += milliseconds * 1'000'000; }

protected:
    // The window's pacing runs on a clock the test moves by hand, so that
    // "within a frame" and "after a frame" hold on any machine.
    DStatusTest() { setStatusClock([this] { return now; }); }
    // The installed clock captures this fixture, so it must be replaced before the object goes;
    // otherwise the next reading would go through a dangling pointer.
    ~DStatusTest() override { setStatusClock({}); }

    // Runs before the destructor, so the window is closed while the test's clock is still in
    // place.
    void TearDown() override
    {
        // Closing is allowed when no window is open, so tests that never opened one or closed it
        // themselves need no special case.
        StatusSchliessen();
        for (QWidget *window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    }

    // Requires an open window. The pointer is looked up at each call, so after a second opening
    // the result is the new window; a reference kept from before would dangle.
    static TDlgStatus &window()
    {
        EXPECT_NE(DlgStatus(), nullptr);
        return *DlgStatus();
    }

    qint64 now = 0;
};

// The window as the screen holds it: what it has painted so far, not a
// fresh rendering of its widgets.
QImage onScreen(TDlgStatus &dlg)
{
    // Reads the pixels from the screen. QWidget::grab() would render the widgets anew and so hide
    // the difference between a value that is set and one that is painted.
    return dlg.screen()->grabWindow(dlg.winId()).toImage();
}

// Compares every pixel with the top left one and stops at the first that differs. The area must
// lie within the image; QRect's right and bottom are inclusive, hence the <= in both loops.
bool isOneColour(const QImage &image, const QRect &area)
{
    const QRgb first = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// The share of the bar's middle row that differs from the empty bar.
double filledShare(const QImage &image, const QImage &empty, const QRect &bar)
{
    // One row is enough because the bar fills horizontally. Frame pixels are alike in both images
    // and do not count, so a full bar can come out slightly below 1, which the callers' tolerance
    // absorbs.
    const int y = bar.center().y();
    int filled = 0;
    for (int x = bar.left(); x <= bar.right(); ++x) {
        if (image.pixel(x, y) != empty.pixel(x, y))
            ++filled;
    }
    return double(filled) / bar.width();
}

// Whether the screen holds the window, or a part of it, as its controls now
// stand: what it has painted equals a fresh rendering of them.
bool showsCurrentState(TDlgStatus &dlg, const QRect &area = {})
{
    // A default QRect is null and stands for the whole window.
    const QRect part = area.isNull() ? dlg.rect() : area;
    // Both images are brought to the same pixel format, since QImage's comparison also fails when
    // only the formats differ.
    const QImage fresh = dlg.grab(part).toImage().convertToFormat(QImage::Format_RGB32);
    return onScreen(dlg).copy(part).convertToFormat(QImage::Format_RGB32) == fresh;
}

// Counts the events posted to it, to see whether a routine let Qt process
// pending events.
class EventCounter : public QObject
{
public:
    // Counts events delivered, not posted: an event still waiting in the queue leaves it
    // unchanged.
    int seen = 0;

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User) {
            ++seen;
            return true;
        }
        return QObject::event(event);
    }

    // The event is allocated on the heap because Qt's queue takes ownership and deletes it after
    // delivery.
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
};

TEST_F(DStatusTest, opensWithTheDesignedControls)
{
    StatusOeffnen(QStringLiteral("Trovales 1.3"));
    TDlgStatus &dlg = window();

    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Trovales 1.3"));
    EXPECT_EQ(dlg.parentWidget(), nullptr);
    EXPECT_FALSE(dlg.isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Equal minimum and maximum sizes are what keep the user and the layout from resizing the
    // window.
    EXPECT_EQ(dlg.size(), QSize(276, 98));
    EXPECT_EQ(dlg.minimumSize(), QSize(276, 98));
    EXPECT_EQ(dlg.maximumSize(), QSize(276, 98));

    auto *label1 = dlg.findChild<QLabel *>(QStringLiteral("Label1"));
    auto *labGruppe = dlg.findChild<QLabel *>(QStringLiteral("labGruppe"));
    auto *pGruppen = dlg.findChild<QProgressBar *>(QStringLiteral("pGruppen"));
    auto *pGruppe = dlg.findChild<QProgressBar *>(QStringLiteral("pGruppe"));
    // An assertion rather than an expectation: the lines below dereference these four pointers.
    ASSERT_TRUE(label1 && labGruppe && pGruppen && pGruppe);
    EXPECT_EQ(label1, dlg.groupsCaption);
    EXPECT_EQ(labGruppe, dlg.labGruppe);
    EXPECT_EQ(pGruppen, dlg.pGruppen);
    EXPECT_EQ(pGruppe, dlg.pGruppe);

    EXPECT_EQ(label1->text(), QStringLiteral("Gruppen:"));
    EXPECT_EQ(labGruppe->text(), QStringLiteral("Gruppe:"));
    EXPECT_EQ(label1->pos(), QPoint(9, 9));
    EXPECT_EQ(labGruppe->pos(), QPoint(9, 52));
    EXPECT_EQ(pGruppen->geometry(), QRect(11, 26, 257, 17));
    EXPECT_EQ(pGruppe->geometry(), QRect(10, 69, 257, 17));
    for (QProgressBar *bar : {pGruppen, pGruppe}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 0);
    }
}

TEST_F(DStatusTest, hasNoCloseButtonNorSystemMenu)
{
    StatusOeffnen(QStringLiteral("x"));
    const Qt::WindowFlags flags = window().windowFlags();

    // The window type occupies the low bits of the flags and is masked out first, since testFlag()
    // alone could not tell Qt::Dialog from other types that share its bits.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    // This hint switches off the default title bar decorations, so only those named explicitly
    // remain, here the title.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType hint : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
}

TEST_F(DStatusTest, refusesToBeClosedByTheUser)
{
    StatusOeffnen(QStringLiteral("x"));
    // A QPointer turns null when its object is destroyed, so a close that deleted the window would
    // be noticed instead of leaving a dangling pointer.
    QPointer<TDlgStatus> dlg = DlgStatus();

    EXPECT_FALSE(dlg->close());
    // Delivers what the refused close may have queued before the window is looked at again.
    QCoreApplication::processEvents();

    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(DlgStatus(), dlg.data());
}

// A window manager that shows a minimise button anyway cannot take the
// window away: it comes back with the next update.
TEST_F(DStatusTest, minimisedWindowComesBack)
{
    StatusOeffnen(QStringLiteral("x"));
    window().setWindowState(Qt::WindowMinimized);
    // Any change of the window needs an update to be noticed; the position itself does not matter
    // here.
    StatusGruppenPosition(1);

    EXPECT_FALSE(window().windowState().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(window().isVisible());
}

TEST_F(DStatusTest, controlsTakeNoInput)
{
    StatusOeffnen(QStringLiteral("x"));
    TDlgStatus &dlg = window();

    EXPECT_EQ(dlg.focusPolicy(), Qt::NoFocus);
    for (QWidget *child : dlg.findChildren<QWidget *>()) {
        EXPECT_TRUE(child->testAttribute(Qt::WA_TransparentForMouseEvents))
            << child->objectName().toStdString();
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->objectName().toStdString();
    }
}

TEST_F(DStatusTest, isCentredOnTheScreen)
{
    StatusOeffnen(QStringLiteral("x"));
    TDlgStatus &dlg = window();

    const QPoint screenCentre = dlg.screen()->availableGeometry().center();
    const QPoint windowCentre = dlg.frameGeometry().center();
    // A width of 276 has no middle pixel, so the two centres may differ by rounding; one pixel in
    // total is allowed.
    EXPECT_LE((screenCentre - windowCentre).manhattanLength(), 1)
        << windowCentre.x() << "," << windowCentre.y();
}

TEST_F(DStatusTest, openAndCloseLifecycle)
{
    EXPECT_EQ(DlgStatus(), nullptr);

    StatusOeffnen(QStringLiteral("eins"));
    QPointer<TDlgStatus> first = DlgStatus();
    ASSERT_FALSE(first.isNull());

    StatusOeffnen(QStringLiteral("zwei"));
    // The second opening replaces the first window instead of reusing it, so pointers to the old
    // one must not be kept.
    EXPECT_TRUE(first.isNull()) << "a second open leaves one window only";
    QPointer<TDlgStatus> second = DlgStatus();
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->windowTitle(), QStringLiteral("zwei"));

    StatusSchliessen();
    EXPECT_EQ(DlgStatus(), nullptr);
    EXPECT_TRUE(second.isNull());

    // Closing twice must be harmless.
    StatusSchliessen();
    EXPECT_EQ(DlgStatus(), nullptr);
}

TEST_F(DStatusTest, routinesWithoutWindowDoNothing)
{
    StatusGruppenBereich(0, 10);
    StatusGruppenPosition(5);
    StatusArtikelBereich(0, 10);
    StatusArtikelPosition(5);
    StatusText("de.test");

    EXPECT_EQ(DlgStatus(), nullptr);
}

TEST_F(DStatusTest, openingProcessesNoEventsButUpdatesDo)
{
    EventCounter counter;
    // Posted before the window opens and still unseen after it, so this same event is the one that
    // the first position update delivers. Each later update gets an event of its own, which makes
    // the count rise by exactly one per step.
    counter.post();
    StatusOeffnen(QStringLiteral("x"));
    EXPECT_EQ(counter.seen, 0);

    // The fixture's clock stands still throughout, so events must be delivered even by updates
    // whose painting is held back.
    StatusGruppenPosition(1);
    EXPECT_EQ(counter.seen, 1);
    counter.post();
    StatusGruppenBereich(0, 5);
    EXPECT_EQ(counter.seen, 2);
    counter.post();
    StatusArtikelPosition(1);
    EXPECT_EQ(counter.seen, 3);
    counter.post();
    StatusArtikelBereich(0, 5);
    EXPECT_EQ(counter.seen, 4);
    counter.post();
    StatusText("de.test");
    EXPECT_EQ(counter.seen, 5);
}

// Within a burst of updates (a walk's group names) the window does not ask
// the system for new messages at every one, but the first update after a
// millisecond does: a timer, which only that look fires, comes through.
TEST_F(DStatusTest, burstOfUpdatesStillLooksForSystemMessages)
{
    StatusOeffnen(QStringLiteral("x"));
    // An update before the timer starts, so that the burst below does not begin with the window's
    // first one.
    StatusText("de.vorher");
    bool fired = false;
    QTimer::singleShot(1, Qt::PreciseTimer, [&fired] { fired = true; });

    QElapsedTimer burst;
    burst.start();
    // Measured in real time, as QTimer takes no notice of the test's clock. The 50 ms limit ends
    // the loop when the timer never comes through, and the expectation below then fails.
    for (int group = 0; !fired && burst.elapsed() < 50; ++group)
        StatusText("de.gruppe." + QByteArray::number(group));

    EXPECT_TRUE(fired);
}

// The two bars with their routines, so that every range and position case
// runs on both.
struct BarRoutines
{
    const char *name;
    void (*range)(qint32, qint32);
    void (*position)(qint32);
    // A pointer to member instead of a widget pointer, because the table is built before any
    // window exists; it is applied to the window a test has opened.
    QProgressBar *TDlgStatus::*bar;
    // Whether its updates are held back within a frame; the groups bar
    // is left to QProgressBar's own repainting.
    bool paced;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// without it the parameter would appear as raw bytes.
void PrintTo(const BarRoutines &c, std::ostream *out)
{
    *out << c.name;
}

const BarRoutines bars[] = {
    {"pGruppen", StatusGruppenBereich, StatusGruppenPosition, &TDlgStatus::pGruppen, false},
    {"pGruppe", StatusArtikelBereich, StatusArtikelPosition, &TDlgStatus::pGruppe, true},
};

class BarTest : public DStatusTest, public ::testing::WithParamInterface<BarRoutines>
{
protected:
    void SetUp() override { StatusOeffnen(QStringLiteral("x")); }
    // Resolved anew at each call, so it stays valid if the window is replaced.
    QProgressBar &bar() { return *(window().*GetParam().bar); }
};

TEST_P(BarTest, rangeSetsMinimumMaximumAndResetsPosition)
{
    GetParam().range(0, 10);
    GetParam().position(7);
    // Makes sure there is a position to reset. After the range 0 to 4 the bar must stand at 0, not
    // at 4, which is what merely clamping the old 7 would give.
    ASSERT_EQ(bar().value(), 7);

    GetParam().range(0, 4);

    EXPECT_EQ(bar().minimum(), 0);
    EXPECT_EQ(bar().maximum(), 4);
    EXPECT_EQ(bar().value(), 0);
}

TEST_P(BarTest, rangeSetsTheOtherBarNot)
{
    QProgressBar *other = bar().objectName() == QLatin1String("pGruppen") ? window().pGruppe
                                                                          : window().pGruppen;
    GetParam().range(0, 7);
    GetParam().position(3);

    // 100 and 0 are the values both bars have after opening, so any spill from the tested routines
    // shows.
    EXPECT_EQ(other->maximum(), 100);
    EXPECT_EQ(other->value(), 0);
}

TEST_P(BarTest, positionsFollowInOrder)
{
    GetParam().range(0, 4);
    for (int n = 1; n <= 3; ++n) {
        GetParam().position(n);
        // The clock does not move, so for the paced bar this also shows that a held-back update
        // changes the value at once; only its painting waits.
        EXPECT_EQ(bar().value(), n);
    }
}

TEST_P(BarTest, rangeAndPositionWithinAFrameShowTheBar)
{
    StatusText("de.vorher"); // painted; the next updates fall within its frame
    GetParam().range(0, 4);
    GetParam().position(2);

    EXPECT_FALSE(isOneColour(onScreen(window()), bar().geometry()))
        << "the bar is drawn, not covered by the window's background";
}

TEST_P(BarTest, heldBackPositionIsShownBeforeALongStep)
{
    GetParam().range(0, 4);
    GetParam().position(1); // a pair's first article is shown at once
    // Taken with the bar at 1 of 4, and used below as the reference in place of an empty bar.
    const QImage before = onScreen(window());
    GetParam().position(3);
    ASSERT_EQ(bar().updatesEnabled(), !GetParam().paced) << "held back within the frame of the range";

    showHeldBackChanges();

    // The share measures growth since that image: from 1 of 4 to 3 of 4 is half the width. The
    // tolerance of 0.06 is about 15 of the bar's 257 pixels and covers frame and rounding.
    EXPECT_NEAR(filledShare(onScreen(window()), before, bar().geometry()), 0.5, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Bars, BarTest, ::testing::ValuesIn(bars),
                         [](const auto &info) { return std::string(info.param.name); });

// One row of input for the range and position routines and the values the bar must then hold. The
// bar's own limits stay within 0 to 65535, and a larger maximum is scaled down to 65535 together
// with its positions.
struct ClampCase
{
    const char *why;
    qint32 minimum;
    qint32 maximum;
    qint32 position;
    int shownMinimum;
    int shownMaximum;
    int shownValue;
};

void PrintTo(const ClampCase &c, std::ostream *out)
{
    *out << c.why;
}

class ClampTest : public DStatusTest,
                  public ::testing::WithParamInterface<std::tuple<BarRoutines, ClampCase>>
{
protected:
    void SetUp() override { StatusOeffnen(QStringLiteral("x")); }
};

// Range first, position second: the position is scaled and clamped against the range in force, and
// a later range would reset it.
TEST_P(ClampTest, showsValuesInsideTheBarsRange)
{
    const auto &[routines, c] = GetParam();
    routines.range(c.minimum, c.maximum);
    routines.position(c.position);

    QProgressBar &bar = *(window().*routines.bar);
    EXPECT_EQ(bar.minimum(), c.shownMinimum) << c.why;
    EXPECT_EQ(bar.maximum(), c.shownMaximum) << c.why;
    EXPECT_EQ(bar.value(), c.shownValue) << c.why;
}

// Scaled positions are rounded down: 50000 of 100000 gives 50000 * 65535 / 100000 = 32767.5, shown
// as 32767, and 65535 of 65536 gives 65534. Such products exceed 32 bits, so the rows also guard
// against overflow. An empty range becomes 0 to 1 at position 0, because QProgressBar shows a busy
// indicator when minimum and maximum are both 0.
const ClampCase clampCases[] = {
    {"in range", 0, 65535, 65535, 0, 65535, 65535},
    {"negative maximum shows an empty bar", 0, -3, 0, 0, 1, 0},
    {"zero maximum shows an empty bar", 0, 0, 0, 0, 1, 0},
    {"maximum 65536", 0, 65536, 65536, 0, 65535, 65535},
    {"maximum INT_MAX", 0, INT_MAX, INT_MAX, 0, 65535, 65535},
    {"minimum INT_MIN", INT_MIN, 10, 5, 0, 10, 5},
    {"negative position", 0, 10, -1, 0, 10, 0},
    {"position INT_MIN", 0, 10, INT_MIN, 0, 10, 0},
    {"position above the maximum", 0, 4, 5, 0, 4, 4},
    {"position INT_MAX above the maximum", 0, 4, INT_MAX, 0, 4, 4},
    {"position below a raised minimum", 5, 10, 0, 5, 10, 5},
    {"minimum above maximum", 20, 10, 15, 10, 10, 10},
    {"100,000 groups, the middle one", 0, 100000, 50000, 0, 65535, 32767},
    {"100,000 groups, the last one", 0, 100000, 100000, 0, 65535, 65535},
    {"maximum INT_MAX, its middle", 0, INT_MAX, INT_MAX / 2, 0, 65535, 32767},
    {"maximum 65536, position 65535", 0, 65536, 65535, 0, 65535, 65534},
};

// Every row runs on both bars. No name function is given, since the descriptions contain spaces
// and commas, which GoogleTest does not accept in test names; they appear through PrintTo instead.
INSTANTIATE_TEST_SUITE_P(Clamped, ClampTest,
                         ::testing::Combine(::testing::ValuesIn(bars),
                                            ::testing::ValuesIn(clampCases)));

TEST_F(DStatusTest, groupsBarMovesEvenlyOverAHundredThousandGroups)
{
    StatusOeffnen(QStringLiteral("x"));
    TDlgStatus &dlg = window();
    StatusGruppenBereich(0, 100000);
    // Taken at position 0, as the reference for the filled shares below.
    const QImage empty = onScreen(dlg);

    for (qint32 group : {25000, 50000, 75000}) {
        // Longer than a frame, so each step starts a new one.
        advanceMilliseconds(20);
        StatusGruppenPosition(group);
        const double share = double(group) / 100000;
        // Group 25000 becomes 16383 of 65535, or 0.24999. Rounding costs less than 1/65535, far
        // below the tolerance; a maximum clamped without scaling the positions would give 0.38
        // instead.
        EXPECT_NEAR(double(dlg.pGruppen->value()) / dlg.pGruppen->maximum(), share, 0.001) << group;
        EXPECT_NEAR(filledShare(onScreen(dlg), empty, dlg.pGruppen->geometry()), share, 0.06) << group;
    }
}

TEST_F(DStatusTest, textReplacesTheGroupCaption)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusText("de.comp.os.linux => alt.sammlung (5 P.)");

    EXPECT_EQ(window().labGruppe->text(), QStringLiteral("de.comp.os.linux => alt.sammlung (5 P.)"));
    EXPECT_EQ(window().labGruppe->pos(), QPoint(9, 52));
}

TEST_F(DStatusTest, textIsEightBitAndNeverMarkup)
{
    StatusOeffnen(QStringLiteral("x"));
    // The bytes C3 84 form one letter in UTF-8, so they must arrive as one character, while the
    // tags must stay visible as typed.
    StatusText("<b>de.\xc3\x84rger</b>");

    EXPECT_EQ(window().labGruppe->text(), QString::fromUtf8("<b>de.\xc3\x84rger</b>"));
    EXPECT_EQ(window().labGruppe->textFormat(), Qt::PlainText);
}

// Whether any pixel in the given columns of the label's row differs from
// the window's background.
bool inkInColumns(const QImage &window, const QRect &row, int firstColumn, int lastColumn)
{
    // Taken from the window's top pixel row, above the label, where no text can stand.
    const QRgb background = window.pixel(row.left(), 0);
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = firstColumn; x <= lastColumn; ++x) {
            if (window.pixel(x, y) != background)
                return true;
        }
    }
    return false;
}

TEST_F(DStatusTest, longTextIsCutAtTheEdgeWithoutGrowingTheWindow)
{
    StatusOeffnen(QStringLiteral("x"));
    TDlgStatus &dlg = window();
    advanceMilliseconds(20); // a frame later, so that each text is painted at once
    StatusText("de.test");
    const QRect row = dlg.labGruppe->geometry();
    // With a width of 276 this is column 264; the twelve columns from there to 275 are empty for a
    // short name and must contain ink for a long one.
    const int lastColumns = dlg.width() - 12;
    EXPECT_FALSE(inkInColumns(dlg.grab().toImage(), row, lastColumns, dlg.width() - 1));

    const QByteArray longText = "de.comp.lang.c++.moderated.archiv.sehr.lang => "
                                "alt.sammlung.mit.einem.sehr.langen.namen (65535 P.)";
    advanceMilliseconds(20);
    StatusText(longText);

    EXPECT_EQ(dlg.labGruppe->text(), QString::fromLocal8Bit(longText));
    EXPECT_TRUE(inkInColumns(dlg.grab().toImage(), row, lastColumns, dlg.width() - 1))
        << "the text runs up to the window's edge";
    EXPECT_EQ(row.right(), dlg.width() - 1) << "and is cut off there";
    EXPECT_EQ(dlg.labGruppe->height(), dlg.labGruppe->sizeHint().height()) << "one line";
    EXPECT_EQ(dlg.size(), QSize(276, 98));
    EXPECT_EQ(dlg.grab().size(), QSize(276, 98));
    EXPECT_EQ(dlg.pGruppe->geometry(), QRect(10, 69, 257, 17));
}

TEST_F(DStatusTest, hostileGroupNamesNeverChangeTheWindow)
{
    StatusOeffnen(QStringLiteral("x"));
    TDlgStatus &dlg = window();
    // An empty name, an embedded NUL, line breaks, 64 KB of text and bytes that are not valid
    // UTF-8. The explicit length 6 keeps the NUL and the letter after it, which the constructor
    // would otherwise cut off.
    for (const QByteArray &name : {QByteArray(), QByteArray("de.x\0y", 6), QByteArray("de.\r\nzwei\nZeilen"),
                                   QByteArray(64 * 1024, 'x'), QByteArray("\xff\xfe\x80")}) {
        advanceMilliseconds(20); // each one painted
        StatusText(name + " => ziel (3 P.)");
        EXPECT_EQ(dlg.size(), QSize(276, 98));
        EXPECT_EQ(dlg.pGruppe->geometry(), QRect(10, 69, 257, 17));
    }
}

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    // Counting starts here, so whatever was painted before, such as the opening, is left out.
    // Tests therefore create the counter after their preparation.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int painted = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted;
        // False passes the event on, so the widget still paints itself and the screen stays true.
        return false;
    }
};

TEST_F(DStatusTest, quickTextsArePaintedOncePerFrame)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusGruppenBereich(0, 1000);
    PaintCounter counter(window().labGruppe);

    for (int i = 0; i < 1000; ++i) {
        advanceMilliseconds(1);
        StatusText("de.gruppe." + QByteArray::number(i));
    }

    // A thousand names in one second: one painting per frame of 16 ms.
    EXPECT_GE(counter.painted, 1000 / 16 - 1);
    // 1000 / 16 is 62 in whole numbers, so 61 to 63 paintings are accepted; the one either way
    // allows for where the first frame begins.
    EXPECT_LE(counter.painted, 1000 / 16 + 1);

    // The last name, held back, is the one the label shows when painted.
    showHeldBackChanges();
    EXPECT_EQ(window().labGruppe->text(), QStringLiteral("de.gruppe.999"));
    EXPECT_TRUE(showsCurrentState(window()));
}

TEST_F(DStatusTest, heldBackTextIsPaintedByThePairsFirstArticle)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusGruppenBereich(0, 10);
    QLabel &label = *window().labGruppe;
    StatusText("de.eins");
    StatusText("de.eins => ziel (3 P.)");
    // Created after both texts, so a count of 0 below means that neither bar update has painted
    // the label.
    PaintCounter counter(&label);
    ASSERT_FALSE(label.updatesEnabled()) << "held back within the frame of the range";

    StatusGruppenPosition(1);
    StatusArtikelBereich(0, 3);
    EXPECT_FALSE(label.updatesEnabled()) << "bars within the frame are paced, too";
    EXPECT_EQ(counter.painted, 0);

    // The clock has not moved since the opening, so it is the first article itself, not the end of
    // a frame, that releases the label.
    StatusArtikelPosition(1);

    EXPECT_TRUE(label.updatesEnabled()) << "a pair's name is shown before its articles";
    EXPECT_GE(counter.painted, 1);
    EXPECT_EQ(label.text(), QStringLiteral("de.eins => ziel (3 P.)"));

    // and the window goes on painting as before
    const int before = counter.painted;
    // Checks that the forced painting has not left the label held back or its pacing stuck.
    advanceMilliseconds(20);
    StatusText("de.drei");
    EXPECT_GT(counter.painted, before);
}

// The pair's range was painted a moment ago and nothing is held back: the
// first article's step is still painted before its load, however long that
// takes.
TEST_F(DStatusTest, firstArticlesStepIsPaintedWithinTheFrameOfItsRange)
{
    StatusOeffnen(QStringLiteral("x"));
    advanceMilliseconds(20);
    // Painted at once because 20 ms have passed, which starts a new frame; the article below then
    // falls into that frame without any time between them.
    StatusArtikelBereich(0, 4);
    QProgressBar &bar = *window().pGruppe;
    ASSERT_TRUE(bar.updatesEnabled()) << "the range after a pause is painted at once";
    PaintCounter counter(&bar);

    StatusArtikelPosition(1);

    EXPECT_TRUE(bar.updatesEnabled()) << "the first article's step is not held back";
    EXPECT_GE(counter.painted, 1);
    EXPECT_EQ(bar.value(), 1);
}

TEST_F(DStatusTest, quickBarUpdatesArePaintedOncePerFrame)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusArtikelBereich(0, 1000);
    QProgressBar &bar = *window().pGruppe;
    PaintCounter counter(&bar);

    for (int i = 1; i <= 1000; ++i) {
        advanceMilliseconds(1);
        StatusArtikelPosition(i);
    }

    // The last value is set even if its painting is still held back, so the count of paintings and
    // the value are checked apart.
    EXPECT_EQ(bar.value(), 1000);
    EXPECT_GE(counter.painted, 1000 / 16 - 1);
    EXPECT_LE(counter.painted, 1000 / 16 + 1);
}

TEST_F(DStatusTest, heldBackBarIsPaintedByTheNextUpdateAfterAFrame)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusArtikelBereich(0, 10);
    StatusArtikelPosition(1); // a pair's first article is shown at once
    StatusArtikelPosition(5);
    QProgressBar &bar = *window().pGruppe;
    PaintCounter counter(&bar);
    ASSERT_FALSE(bar.updatesEnabled()) << "held back within the frame of the range";

    advanceMilliseconds(20);
    // A text releases the bar: once a frame is over, the next update shows what is held back in
    // every control, not just in its own.
    StatusText("de.danach");

    EXPECT_TRUE(bar.updatesEnabled());
    EXPECT_GE(counter.painted, 1);
}

TEST_F(DStatusTest, textAfterAPauseIsPaintedAtOnce)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusGruppenBereich(0, 10);
    PaintCounter counter(window().labGruppe);
    advanceMilliseconds(20);

    StatusText("de.nach.pause");

    EXPECT_GE(counter.painted, 1);
}

TEST_F(DStatusTest, showingHeldBackChangesWithNothingHeldBackPaintsNothing)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusArtikelBereich(0, 10);
    // The range just set was painted directly, the first update after opening, so nothing is
    // waiting when the counter begins.
    PaintCounter counter(window().pGruppe);

    showHeldBackChanges();

    EXPECT_EQ(counter.painted, 0);
}

// A pair's updates as the copying pass makes them before its articles.
void startPair(const QByteArray &group, qint32 number, qint32 count)
{
    StatusText(group + " => ziel (" + QByteArray::number(count) + " P.)");
    StatusGruppenPosition(number);
    StatusArtikelBereich(0, count);
}

TEST_F(DStatusTest, pairWithNothingNewIsPacedLikeAGroupName)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusGruppenBereich(0, 20000);
    StatusText("de.eins");
    startPair("de.eins", 1, 1);
    const QImage before = onScreen(window());
    PaintCounter text(window().labGruppe);
    PaintCounter groups(window().pGruppen);
    PaintCounter articles(window().pGruppe);

    // the next matching group of a walk over many: the groups bar moves by
    // less than a pixel, the article bar keeps its range
    StatusText("de.zwei");
    // From group 1 to 28 of 20000 is 27 / 20000 * 257, about a third of a pixel. No article
    // position follows, so nothing forces a painting.
    startPair("de.zwei", 28, 1);

    EXPECT_EQ(text.painted + groups.painted + articles.painted, 0);
    EXPECT_EQ(onScreen(window()), before) << "held back to the next frame";
}

// Walks up to the first article of a pair: whatever the walk held back
// is on screen before that article is loaded, however long that takes.
// (Steps of the groups bar are large: QProgressBar repaints itself only
// for a step of some pixels.)
struct WalkCase
{
    const char *name;
    // A plain function pointer, so the lambdas in the tables must capture nothing and receive the
    // fixture as an argument to move its clock.
    void (*walk)(DStatusTest &);
};

class PairStartTest : public DStatusTest, public ::testing::WithParamInterface<WalkCase>
{
};

void PrintTo(const WalkCase &c, std::ostream *out)
{
    *out << c.name;
}

const WalkCase walksToAPair[] = {
    {"fastWalk",
     [](DStatusTest &test) {
         for (int i = 0; i < 100; ++i) {
             test.advanceMilliseconds(1);
             StatusText("de.gruppe." + QByteArray::number(i));
         }
         // The last name came at 100 ms, in the middle of a frame, so the pair begins with text
         // already held back.
         startPair("de.gruppe.99", 99, 4);
     }},
    {"pairAfterAPause",
     [](DStatusTest &test) {
         test.advanceMilliseconds(20);
         // Here the name is painted at once and opens a new frame, in which the groups position
         // and the article range then fall.
         startPair("de.gruppe", 50, 4);
     }},
    {"secondTargetOfAGroup",
     [](DStatusTest &) {
         startPair("de.gruppe", 50, 4);
         for (qint32 n = 1; n <= 3; ++n)
             StatusArtikelPosition(n);
         // Ends the first target with nothing held back, so the second target starts within the
         // same frame from a clean screen.
         showHeldBackChanges();
         StatusText("de.gruppe => zweites (4 P.)");
         StatusGruppenPosition(50);
         StatusArtikelBereich(0, 4);
     }},
};

TEST_P(PairStartTest, pairsNameAndBarsAreOnScreenBeforeItsFirstArticle)
{
    StatusOeffnen(QStringLiteral("x"));
    StatusGruppenBereich(0, 100);
    GetParam().walk(*this);
    // The smallest rectangle around both controls. It is checked first, so a failure tells whether
    // the name and groups or only the article bar are out of date.
    const QRect nameAndGroups = window().labGruppe->geometry() | window().pGruppen->geometry();

    StatusArtikelPosition(1);

    EXPECT_TRUE(showsCurrentState(window(), nameAndGroups));
    EXPECT_TRUE(showsCurrentState(window())) << "the first article's step with them";
}

INSTANTIATE_TEST_SUITE_P(Walks, PairStartTest, ::testing::ValuesIn(walksToAPair),
                         [](const auto &info) { return std::string(info.param.name); });

// Whatever a walk held back before a pause, the first update after the
// pause puts the window on screen as it stands.
struct PauseCase
{
    const char *name;
    void (*update)();
};

void PrintTo(const PauseCase &c, std::ostream *out)
{
    *out << c.name;
}

class PauseTest : public DStatusTest,
                  public ::testing::WithParamInterface<std::tuple<WalkCase, PauseCase>>
{
};

const WalkCase walksBeforeAPause[] = {
    {"fastNames",
     [](DStatusTest &test) {
         for (int i = 0; i < 100; ++i) {
             test.advanceMilliseconds(1);
             StatusText("de.gruppe." + QByteArray::number(i));
         }
     }},
    {"pairWithNothingNew",
     [](DStatusTest &) {
         StatusText("de.alt");
         startPair("de.alt", 30, 1);
     }},
    {"copiedArticles",
     [](DStatusTest &test) {
         startPair("de.neu", 30, 40);
         // Stops at 39 of 40, leaving the latest positions within an unfinished frame when the
         // pause begins.
         for (qint32 n = 1; n <= 39; ++n) {
             test.advanceMilliseconds(1);
             StatusArtikelPosition(n);
         }
     }},
};

// QProgressBar repaints itself only for a step of some pixels.
const PauseCase updatesAfterAPause[] = {
    {"nextGroupsName", [] { StatusText("de.danach"); }},
    {"groupsBar", [] { StatusGruppenPosition(50); }},
    {"articlesBar", [] { StatusArtikelPosition(20); }},
    {"markWritten", [] { showHeldBackChanges(); }},
};

TEST_P(PauseTest, firstUpdateAfterAPauseShowsTheWindowAsItStands)
{
    const auto &[walk, update] = GetParam();
    StatusOeffnen(QStringLiteral("x"));
    StatusGruppenBereich(0, 100);
    walk.walk(*this);
    // Longer than a frame, yet nothing is painted by the passing of time alone; the update below
    // has to do it.
    advanceMilliseconds(20);

    update.update();

    EXPECT_TRUE(showsCurrentState(window()));
}

INSTANTIATE_TEST_SUITE_P(Walks, PauseTest,
                         ::testing::Combine(::testing::ValuesIn(walksBeforeAPause),
                                            ::testing::ValuesIn(updatesAfterAPause)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_then_"
                                 + std::get<1>(info.param).name;
                         });

// The steady clock paces the window when no test drives it.
TEST_F(DStatusTest, steadyClockPaintsAnUpdateAfterAPause)
{
    // An empty function brings back the built-in clock. It is set before the window opens, so that
    // all times the window compares come from the same clock.
    setStatusClock({});
    StatusOeffnen(QStringLiteral("x"));
    StatusGruppenBereich(0, 10);
    PaintCounter counter(window().labGruppe);
    // Real time must pass here, and 20 ms is longer than a frame.
    QThread::msleep(20);

    StatusText("de.nach.pause");

    EXPECT_GE(counter.painted, 1);
}

TEST_F(DStatusTest, displayForwardsToTheWindow)
{
    ProgressDisplay &display = statusWindowDisplay();

    display.StatusOeffnen(QStringLiteral("Trovales 1.3"));
    ASSERT_NE(DlgStatus(), nullptr);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Trovales 1.3"));

    // The four numbers differ from each other, so a call forwarded to the wrong bar or routine
    // would show in the values below.
    display.StatusGruppenBereich(0, 12);
    display.StatusGruppenPosition(3);
    display.StatusArtikelBereich(0, 4);
    display.StatusArtikelPosition(2);
    display.StatusText("de.test");
    // The clock stands still, so this call is needed before the controls are expected to accept
    // painting again.
    display.showHeldBackChanges();

    EXPECT_EQ(window().pGruppen->maximum(), 12);
    EXPECT_EQ(window().pGruppen->value(), 3);
    EXPECT_EQ(window().pGruppe->maximum(), 4);
    EXPECT_EQ(window().pGruppe->value(), 2);
    EXPECT_EQ(window().labGruppe->text(), QStringLiteral("de.test"));
    for (QWidget *control : {static_cast<QWidget *>(window().labGruppe),
                             static_cast<QWidget *>(window().pGruppen),
                             static_cast<QWidget *>(window().pGruppe)})
        EXPECT_TRUE(control->updatesEnabled()) << control->objectName().toStdString();

    display.StatusSchliessen();
    EXPECT_EQ(DlgStatus(), nullptr);
}

} // namespace
