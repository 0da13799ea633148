#include "platform/QtMessageBoxes.h"

#include "platform/GuiPlatform.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

namespace {
QMessageBox::Icon qtIcon(MessageBoxes::Icon icon)
{
    switch (icon) {
    case MessageBoxes::Icon::Information:
        return QMessageBox::Information;
    case MessageBoxes::Icon::Error:
        return QMessageBox::Critical;
    case MessageBoxes::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The share of the screen's height that a box's text may take; the rest
// is for the title bar, the margins and the buttons.
constexpr int TextShareOfScreen = 60; // percent

QLabel *textLabel(QMessageBox &box, const QString &text)
{
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// About the height the box gives the text when it wraps its lines at width.
qint64 wrappedHeight(const QFontMetrics &metrics, const QString &text, int width)
{
    qint64 lines = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines += 1 + metrics.horizontalAdvance(line) / qMax(width, 1);
    return lines * metrics.lineSpacing();
}

// A box grows with its text, past the screen's edge with a long one (one
// line per group of a big hierarchy, or one name of many kilobytes that the
// box wraps into a tall column). Such a text scrolls inside the box instead,
// so that box and buttons stay on the screen; a text that fits keeps the
// plain box. The box's own label keeps the text, hidden.
void keepOnScreen(QMessageBox &box, const QString &text)
{
    QLabel *label = textLabel(box, text);
    if (!label || !box.layout())
        return;
    const QRect screen = box.screen()->availableGeometry();
    const int maxWidth = screen.width() / 2;
    const int maxHeight = screen.height() * TextShareOfScreen / 100;
    if (wrappedHeight(label->fontMetrics(), text, maxWidth) <= maxHeight)
        return;

    auto *shown = new QLabel(text);
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(label->textInteractionFlags());
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(shown);
    // The layout hands back the label's item; it is ours to delete.
    delete box.layout()->replaceWidget(label, area);
    label->hide();

    const QSize wanted = shown->sizeHint();
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    area->setMinimumSize(qMin(wanted.width() + bar, maxWidth), qMin(wanted.height() + bar, maxHeight));
}

// Error texts such as "in <module>" must not be taken for markup.
void fill(QMessageBox &box, QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    box.setIcon(icon);
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    keepOnScreen(box, text);
}
} // namespace

QtMessageBoxes::QtMessageBoxes(Display display) : m_display(display)
{
}

bool QtMessageBoxes::useStandardError() const
{
    switch (m_display) {
    case Display::Windows:
        return false;
    case Display::StandardError:
        return true;
    case Display::Auto:
        break;
    }
    return !qobject_cast<QApplication *>(QCoreApplication::instance()) || isHeadlessPlatform();
}

void QtMessageBoxes::show(Icon icon, const QString &caption, const QString &text)
{
    if (useStandardError()) {
        m_stderr.show(icon, caption, text);
        return;
    }
    QMessageBox box;
    fill(box, qtIcon(icon), caption, text);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

bool QtMessageBoxes::confirm(const QString &caption, const QString &text)
{
    if (useStandardError())
        return m_stderr.confirm(caption, text);
    QMessageBox box;
    fill(box, QMessageBox::Question, caption, text);
    QPushButton *yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
