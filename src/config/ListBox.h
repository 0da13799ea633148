#pragma once

#include <QListWidget>

// A single-selection list that behaves as the dialogs' list boxes are meant
// to: a press on the empty space below the rows keeps the selection; with
// no row selected, the first Down, Up, Home or Space selects the row that
// shows the focus frame (Home: the first row) instead of skipping it; and
// dblClick() reports a left-button double-click anywhere in the list.
class ListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit ListBox(QWidget *parent = nullptr);

Q_SIGNALS:
    void dblClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool selectFramedRow(int key);
};
