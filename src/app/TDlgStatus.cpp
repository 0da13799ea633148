#include "app/TDlgStatus.h"

#include "platform/WindowFrame.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

namespace {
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
} // namespace

TDlgStatus::TDlgStatus() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DlgStatus"));
    setFixedSize(276, 98);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);

    groupsCaption = makeLabel(this, "Label1", QStringLiteral("Gruppen:"), QPoint(9, 9));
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
    askForFixedDialogFrame(this);
}

// The window asks for no close button; a close asked for by the window
// manager (its button where it shows one anyway, Alt+F4) is refused. StatusSchliessen deletes the window.
void TDlgStatus::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

// Some window managers (Openbox) give every framed window a minimise
// button whatever it asks for. A minimised window would stay black until
// the next update; it comes back at once instead.
void TDlgStatus::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        setWindowState(windowState() & ~Qt::WindowMinimized);
}
