// The dialog for a keyboard alone: every speed button is reached by Tab
// after its list and pressed with Space or Enter, and the lists take the
// keys that a file manager's lists take. Each key clicks the speed button
// that the mouse would, so a key does only what the mouse can do, and
// nothing while that button is disabled.
#include "config/TDlgConfig.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <initializer_list>

namespace {
// A list's caption without its colon, for a screen reader's "Neu" to say
// which list it belongs to.
QString listName(const QLabel *label)
{
    QString name = label->text();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}
} // namespace

void TDlgConfig::connectKeys()
{
    const QList<QToolButton *> targetButtons{butNeu, butEdit, butDel};
    const QList<QToolButton *> sourceButtons{butNeu2, butEdit2, butDel2, butExtra2};
    // Tab only: a click leaves the focus where it was, as before.
    for (QToolButton *button : targetButtons + sourceButtons) {
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(button->text());
        button->installEventFilter(this);
    }
    for (QToolButton *button : targetButtons)
        button->setAccessibleDescription(listName(targetsCaption));
    for (QToolButton *button : sourceButtons)
        button->setAccessibleDescription(listName(sourcesCaption));
    lb->setAccessibleName(listName(targetsCaption));
    lb2->setAccessibleName(listName(sourcesCaption));
    butOK->setAccessibleName(QStringLiteral("OK"));
    butAbbruch->setAccessibleName(butAbbruch->text());
    lb->installEventFilter(this);
    lb2->installEventFilter(this);

    const QList<QWidget *> order{lb,       butNeu,   butEdit,   butDel, lb2,  butNeu2,
                                 butEdit2, butDel2, butExtra2, butOK,  butAbbruch};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Insert, F2 and Delete act on the list's own rows; the menu key and
// Shift+F10 open Extras, the menu of the selected source. Enter on a
// speed button presses it, where the dialog would take it for OK.
QToolButton *TDlgConfig::speedButtonForKey(const QObject *watched, const QKeyEvent &key) const
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    if (watched == lb2 && modifiers == Qt::ShiftModifier && key.key() == Qt::Key_F10)
        return butExtra2;
    if (!plain)
        return nullptr;
    const bool targets = watched == lb;
    if (targets || watched == lb2) {
        switch (key.key()) {
        case Qt::Key_Insert:
            return targets ? butNeu : butNeu2;
        case Qt::Key_F2:
            return targets ? butEdit : butEdit2;
        case Qt::Key_Delete:
            return targets ? butDel : butDel2;
        case Qt::Key_Menu:
            return targets ? nullptr : butExtra2;
        default:
            return nullptr;
        }
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        for (QToolButton *button : {butNeu, butEdit, butDel, butNeu2, butEdit2, butDel2, butExtra2}) {
            if (watched == button)
                return button;
        }
    }
    return nullptr;
}

bool TDlgConfig::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (QToolButton *button = speedButtonForKey(watched, *static_cast<QKeyEvent *>(event))) {
            button->click();
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu && watched == lb2
               && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        butExtra2->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
