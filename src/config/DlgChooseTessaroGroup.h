#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

// The group chooser form: a list of names, OK and Abbruch. Created for one
// choice and freed right after it (see WaehleTessaroGruppe).
class TDlgChooseTessaroGroup : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgChooseTessaroGroup(QWidget *parent = nullptr);

    QListWidget *lb;
    QLabel *Label1;
    QPushButton *Button1;
    QPushButton *Button2;

public Q_SLOTS:
    void lbDblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Shows the group chooser over the list with the entry equal to name (ASCII
// case ignored) preselected. Answers true when closed with OK; name is then
// the selected entry, or unchanged when none was selected.
bool WaehleTessaroGruppe(QByteArray &name, const QByteArrayList &list);
