#include "app/DStatus.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

#include <initializer_list>

namespace {
TDlgStatus *dlgStatus = nullptr;

constexpr int barLimit = 65535;

// A walk over many thousand groups names a new group, and a copy moves the
// article bar, far more often than a screen can show it, and painting every
// update costs more than the run's own work. So an update that follows the
// last painting within one frame changes its control, and pending events
// are processed, but the control is painted with the next update after the
// frame. Any update after a pause paints at once, so while updates keep
// coming the window lags at most one frame behind.
constexpr qint64 frameNanoseconds = 16'000'000;
QElapsedTimer sinceLastPaint;

// Decides, before a routine changes a control, whether the change is
// painted with this update or held back to the next frame.
void beginUpdate(QWidget *changed)
{
    QLabel *label = dlgStatus->labGruppe;
    // A bar update shows a held-back text at once, so that a pair's name is
    // on screen before its articles are copied, however long they take.
    const bool showsHeldBackText = changed != label && !label->updatesEnabled();
    if (!showsHeldBackText && sinceLastPaint.isValid()
        && sinceLastPaint.nsecsElapsed() < frameNanoseconds) {
        changed->setUpdatesEnabled(false);
        return;
    }
    // Enabling updates has a control that was held back painted anew.
    const std::initializer_list<QWidget *> controls{label, dlgStatus->pGruppen, dlgStatus->pGruppe};
    for (QWidget *control : controls)
        control->setUpdatesEnabled(true);
    sinceLastPaint.start();
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Group names are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->move(at);
    label->adjustSize();
    return label;
}

QProgressBar *makeBar(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setGeometry(geometry);
    return bar;
}

// Callers may pass counts the bars cannot hold (a mark far above the
// highest article, more than 65535 groups or articles). They are shown
// clamped to the bars' 16-bit range so that the run goes on unchanged.
int clampToBar(qint32 value)
{
    return qBound(0, value, barLimit);
}

void setRange(QProgressBar *bar, qint32 minimum, qint32 maximum)
{
    bar->setMinimum(clampToBar(minimum));
    bar->setMaximum(clampToBar(maximum));
    // Qt draws a 0..0 bar as a running busy indicator; an empty range is to
    // look like an empty bar.
    if (bar->minimum() == 0 && bar->maximum() == 0)
        bar->setMaximum(1);
}

// QProgressBar ignores a value outside its range and would keep showing the
// old one, so the value is also held inside the bar's current range.
void setPosition(QProgressBar *bar, qint32 position)
{
    beginUpdate(bar);
    bar->setValue(qBound(bar->minimum(), clampToBar(position), bar->maximum()));
    QCoreApplication::processEvents();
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
};
} // namespace

TDlgStatus::TDlgStatus()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DlgStatus"));
    setFixedSize(276, 98);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);

    Label1 = makeLabel(this, "Label1", QStringLiteral("Gruppen:"), QPoint(9, 9));
    labGruppe = makeLabel(this, "labGruppe", QStringLiteral("Gruppe:"), QPoint(9, 52));
    // The group text runs up to the window's right edge and is cut off
    // there. The label keeps that one fixed size rather than following each
    // text: it looks the same, needs no text measured per name, and a label
    // of fixed size asks its window for no new layout on every text.
    labGruppe->setFixedSize(width() - labGruppe->x(), labGruppe->height());
    pGruppen = makeBar(this, "pGruppen", QRect(11, 26, 257, 17));
    pGruppe = makeBar(this, "pGruppe", QRect(10, 69, 257, 17));

    for (QWidget *child : findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        child->setFocusPolicy(Qt::NoFocus);
    }
}

// The window has no close button; a close asked for by the window manager
// (Alt+F4 and the like) is refused. StatusSchliessen deletes the window.
void TDlgStatus::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

TDlgStatus *DlgStatus()
{
    return dlgStatus;
}

void StatusOeffnen(const QString &caption)
{
    StatusSchliessen();
    dlgStatus = new TDlgStatus;
    sinceLastPaint.invalidate();
    dlgStatus->setWindowTitle(caption);
    dlgStatus->show();
    centreOnScreen(dlgStatus);
}

void StatusSchliessen()
{
    delete dlgStatus;
    dlgStatus = nullptr;
}

void StatusGruppenBereich(qint32 minimum, qint32 maximum)
{
    if (!dlgStatus)
        return;
    setRange(dlgStatus->pGruppen, minimum, maximum);
    StatusGruppenPosition(0);
}

void StatusGruppenPosition(qint32 position)
{
    if (dlgStatus)
        setPosition(dlgStatus->pGruppen, position);
}

void StatusArtikelBereich(qint32 minimum, qint32 maximum)
{
    if (!dlgStatus)
        return;
    setRange(dlgStatus->pGruppe, minimum, maximum);
    StatusArtikelPosition(0);
}

void StatusArtikelPosition(qint32 position)
{
    if (dlgStatus)
        setPosition(dlgStatus->pGruppe, position);
}

void StatusText(const QByteArray &text)
{
    if (!dlgStatus)
        return;
    beginUpdate(dlgStatus->labGruppe);
    dlgStatus->labGruppe->setText(QString::fromLocal8Bit(text));
    QCoreApplication::processEvents();
}

ProgressDisplay &statusWindowDisplay()
{
    static StatusWindowDisplay display;
    return display;
}
