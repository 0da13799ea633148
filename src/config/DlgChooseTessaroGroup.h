#pragma once

#include "config/ListBox.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDialog>

class QLabel;
class QPushButton;

// The group chooser form: a list of names, OK and Abbruch. Created for one
// choice and freed right after it (see WaehleTessaroGruppe).
class TDlgChooseTessaroGroup : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgChooseTessaroGroup(QWidget *parent = nullptr);

    ListBox *lb;
    QLabel *groupsCaption;
    QPushButton *Button1;
    QPushButton *Button2;

public Q_SLOTS:
    void lbDblClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// Shows the group chooser over the list with the entry equal to name (ASCII
// case ignored) preselected. Answers true when closed with OK, which takes
// a selected entry; name is then that entry.
bool WaehleTessaroGruppe(QByteArray &name, const QByteArrayList &list);
