#include "app/DStatus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace {
TDlgStatus *dlgStatus = nullptr;

constexpr qint64 barLimit = 65535;

// A walk over many thousand groups names a new group, and a copy moves the
// article bar, far more often than a screen can show it, and painting every
// update costs more than the run's own work. So an update that follows the
// last painting within one frame changes its control, and pending events
// are processed, but the control is painted with the next update after the
// frame. Any update after a pause paints at once, so while updates keep
// coming the window lags at most one frame behind.
constexpr qint64 frameNanoseconds = 16'000'000;

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

StatusClock pacingClock = steadyNanoseconds;
std::optional<qint64> lastPaint;

// A pair's first article is about to be loaded, which may take long: what
// is held back (the pair's name, its bars) and the article's own step are
// shown at once. A pair with nothing to copy has no first article and is
// paced like a group name.
enum class Painting { paced, atOnce };

// A window manager maps a new window a while after it is shown, and only a
// mapped window is painted; a run's first call may then keep the program
// from its messages for long, with the window black all that while. So the
// first update gives the window that while to be painted once. A window
// that never appears (on a hidden desktop) holds the run up no longer than
// the limit, and only once.
constexpr int firstPaintLimitMs = 5000;

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    void awaitOnce()
    {
        if (m_awaited)
            return;
        m_awaited = true;
        if (m_painted)
            return;
        QEventLoop loop;
        m_waiting = &loop;
        QTimer::singleShot(firstPaintLimitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_waiting = nullptr;
    }

protected:
    // The window itself is painted first, its controls right after in the
    // same go, before the waiting loop sees its quit.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            m_painted = true;
            if (m_waiting)
                m_waiting->quit();
        }
        return false;
    }

private:
    bool m_painted = false;
    bool m_awaited = false;
    QEventLoop *m_waiting = nullptr;
};

FirstPaint *firstPaint = nullptr;

// A walk names many groups within a frame, and only a text that is painted
// is worth converting and setting. Qt never paints a control whose painting
// is off, so a held-back text waits here until its label is painted again.
std::optional<QByteArray> waitingText;

// A walk updates the window for every group, 100,000 times on a large
// server, and asking the system for new messages is a system call each
// time, as costly as the group's own calls. So an update within a
// millisecond of the last look processes what the program itself has
// queued (its repaints among it), and the first update after that
// millisecond looks again; no one sees a message wait that long.
constexpr qint64 lookNanoseconds = 1'000'000;
std::optional<qint64> lastLook;

void processPendingMessages()
{
    firstPaint->awaitOnce();
    const qint64 now = steadyNanoseconds();
    if (lastLook && now - *lastLook < lookNanoseconds) {
        QCoreApplication::sendPostedEvents();
        return;
    }
    lastLook = now;
    QCoreApplication::processEvents();
}

QList<QWidget *> controls()
{
    return {dlgStatus->labGruppe, dlgStatus->pGruppen, dlgStatus->pGruppe};
}

// Set by an article range, cleared by the pair's first article.
bool awaitingFirstArticle = false;

bool anyHeldBack()
{
    const QList<QWidget *> all = controls();
    return std::any_of(all.begin(), all.end(), [](QWidget *control) { return !control->updatesEnabled(); });
}

// Enabling updates has a control that was held back painted anew.
void paintEveryControl()
{
    if (waitingText)
        dlgStatus->labGruppe->setText(QString::fromLocal8Bit(*std::exchange(waitingText, std::nullopt)));
    for (QWidget *control : controls())
        control->setUpdatesEnabled(true);
    lastPaint = pacingClock();
}

bool withinFrame()
{
    return lastPaint && pacingClock() - *lastPaint < frameNanoseconds;
}

// Decides, before a routine changes a control, whether the change is
// painted with this update or held back to the next frame. A held-back
// control has its painting switched off before it changes, so that the
// change leaves no repaint pending: a repaint pending for a control whose
// painting is off paints the window's background in its place.
void beginUpdate(QWidget *changed, Painting painting)
{
    // The first article's own step is shown too, also when nothing else
    // is held back: its load may take long.
    if (painting == Painting::paced && withinFrame()) {
        changed->setUpdatesEnabled(false);
        return;
    }
    paintEveryControl();
}

// Maps a caller's numbers onto the bar's 16-bit range. Below zero is shown
// as zero; a range reaching above 65535 (a server with 100,000 groups) is
// scaled down as a whole, so that the bar still moves evenly along it.
class BarScale
{
public:
    void setTop(qint64 top) { m_top = top; }

    int shown(qint64 value) const
    {
        value = qBound<qint64>(0, value, qMax(m_top, barLimit));
        return int(m_top <= barLimit ? value : value * barLimit / m_top);
    }

private:
    qint64 m_top = 100;
};

BarScale groupsScale;
BarScale articlesScale;

// The range a bar shows for a caller's range: the minimum is set first, so
// a minimum above the maximum gives way to it.
std::pair<int, int> shownRange(BarScale &scale, qint32 minimum, qint32 maximum)
{
    const qint64 low = qMax(minimum, 0);
    const qint64 high = qMax(maximum, 0);
    scale.setTop(qMax(low, high));
    const int top = scale.shown(high);
    // Qt draws a 0..0 bar as a running busy indicator; an empty range is to
    // look like an empty bar.
    return {qMin(scale.shown(low), top), qMax(top, 1)};
}

// QProgressBar ignores a value outside its range and would keep showing the
// old one, so the value is also held inside the bar's current range.
int shownValue(const QProgressBar *bar, const BarScale &scale, qint32 position)
{
    return qBound(bar->minimum(), scale.shown(position), bar->maximum());
}

// A pair with nothing new mostly has the range of the pair before it: a
// range that changes nothing is nothing to paint.
void setRangeAndStart(QProgressBar *bar, BarScale &scale, qint32 minimum, qint32 maximum)
{
    const auto [bottom, top] = shownRange(scale, minimum, maximum);
    if (bar->minimum() != bottom || bar->maximum() != top || bar->value() != bottom) {
        beginUpdate(bar, Painting::paced);
        bar->setRange(bottom, top);
        bar->setValue(shownValue(bar, scale, 0));
    }
    processPendingMessages();
}

// Centres the whole window, frame included, once the frame is known.
void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect frame = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                            window->frameGeometry().size(),
                                            screen->availableGeometry());
    window->move(frame.topLeft());
}

class StatusWindowDisplay : public ProgressDisplay
{
public:
    void StatusOeffnen(const QString &caption) override { ::StatusOeffnen(caption); }
    void StatusSchliessen() override { ::StatusSchliessen(); }
    void StatusGruppenBereich(qint32 minimum, qint32 maximum) override
    {
        ::StatusGruppenBereich(minimum, maximum);
    }
    void StatusGruppenPosition(qint32 position) override { ::StatusGruppenPosition(position); }
    void StatusArtikelBereich(qint32 minimum, qint32 maximum) override
    {
        ::StatusArtikelBereich(minimum, maximum);
    }
    void StatusArtikelPosition(qint32 position) override { ::StatusArtikelPosition(position); }
    void StatusText(const QByteArray &text) override { ::StatusText(text); }
    void showHeldBackChanges() override { ::showHeldBackChanges(); }
};
} // namespace

TDlgStatus *DlgStatus()
{
    return dlgStatus;
}

void setStatusClock(StatusClock clock)
{
    pacingClock = clock ? std::move(clock) : StatusClock(steadyNanoseconds);
}

void StatusOeffnen(const QString &caption)
{
    StatusSchliessen();
    dlgStatus = new TDlgStatus;
    firstPaint = new FirstPaint(dlgStatus);
    waitingText.reset();
    lastPaint.reset();
    awaitingFirstArticle = false;
    groupsScale = BarScale();
    articlesScale = BarScale();
    dlgStatus->setWindowTitle(caption);
    dlgStatus->show();
    centreOnScreen(dlgStatus);
}

void StatusSchliessen()
{
    delete dlgStatus;
    dlgStatus = nullptr;
    firstPaint = nullptr;
}

void StatusGruppenBereich(qint32 minimum, qint32 maximum)
{
    if (dlgStatus)
        setRangeAndStart(dlgStatus->pGruppen, groupsScale, minimum, maximum);
}

// The groups bar moves once per pair, in a walk over many groups by less
// than a pixel, and QProgressBar repaints itself only for a step of a few
// pixels: it is never held back, so that it is not painted anew as a whole
// with the next frame. After a pause it shows what is held back, as any
// update does.
void StatusGruppenPosition(qint32 position)
{
    if (!dlgStatus)
        return;
    if (!withinFrame())
        paintEveryControl();
    dlgStatus->pGruppen->setValue(shownValue(dlgStatus->pGruppen, groupsScale, position));
    processPendingMessages();
}

void StatusArtikelBereich(qint32 minimum, qint32 maximum)
{
    if (!dlgStatus)
        return;
    setRangeAndStart(dlgStatus->pGruppe, articlesScale, minimum, maximum);
    awaitingFirstArticle = true;
}

void StatusArtikelPosition(qint32 position)
{
    if (!dlgStatus)
        return;
    const bool firstArticle = awaitingFirstArticle && position >= 1;
    if (firstArticle)
        awaitingFirstArticle = false;
    beginUpdate(dlgStatus->pGruppe, firstArticle ? Painting::atOnce : Painting::paced);
    dlgStatus->pGruppe->setValue(shownValue(dlgStatus->pGruppe, articlesScale, position));
    processPendingMessages();
}

void StatusText(const QByteArray &text)
{
    if (!dlgStatus)
        return;
    waitingText = text;
    beginUpdate(dlgStatus->labGruppe, Painting::paced);
    processPendingMessages();
}

void showHeldBackChanges()
{
    if (!dlgStatus || !anyHeldBack())
        return;
    paintEveryControl();
    processPendingMessages();
}

void paintWhileWaiting()
{
    if (dlgStatus && anyHeldBack())
        paintEveryControl();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

ProgressDisplay &statusWindowDisplay()
{
    static StatusWindowDisplay display;
    return display;
}
