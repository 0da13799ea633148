#include "platform/QtMessageBoxes.h"

#include "platform/GuiPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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

// Error texts such as "in <module>" must not be taken for markup.
void fill(QMessageBox &box, QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    box.setIcon(icon);
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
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
