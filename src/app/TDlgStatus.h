#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The progress window of a batch run: no buttons, no close button, reacts
// to no input.
class TDlgStatus : public QWidget
{
    Q_OBJECT
public:
    TDlgStatus();

    QLabel *groupsCaption;
    QLabel *labGruppe;
    QProgressBar *pGruppen;
    QProgressBar *pGruppe;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
};
