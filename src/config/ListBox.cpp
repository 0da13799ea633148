#include "config/ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

ListBox::ListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

// Qt clears the selection on a press outside the rows; the list keeps it,
// so that a double-click there confirms the row the user chose.
void ListBox::mousePressEvent(QMouseEvent *event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

// Qt treats a double-click outside the rows as a press; here it is the
// list's double-click, as on a row.
void ListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT dblClick();
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && selectFramedRow(event->key())) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// With no row selected the focus frame may stand on a row that Qt does not
// count as chosen: Down would leave it for the next row and Home would do
// nothing. The first of these keys selects the framed row (Home: row 0).
bool ListBox::selectFramedRow(int key)
{
    if (!selectedItems().isEmpty() || count() == 0)
        return false;
    switch (key) {
    case Qt::Key_Home:
        setCurrentRow(0);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Space:
        setCurrentRow(qMax(currentRow(), 0));
        return true;
    default:
        return false;
    }
}
