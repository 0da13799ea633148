#pragma once

#include "app/ProgressDisplay.h"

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

    QLabel *Label1;
    QLabel *labGruppe;
    QProgressBar *pGruppen;
    QProgressBar *pGruppe;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The one window, from StatusOeffnen to StatusSchliessen; nullptr otherwise.
TDlgStatus *DlgStatus();

// Ranges and positions are shown clamped to 0..65535, the bars' range. With
// no window open the routines do nothing.
void StatusOeffnen(const QString &caption);
void StatusSchliessen();
void StatusGruppenBereich(qint32 minimum, qint32 maximum);
void StatusGruppenPosition(qint32 position);
void StatusArtikelBereich(qint32 minimum, qint32 maximum);
void StatusArtikelPosition(qint32 position);
void StatusText(const QByteArray &text);

// The routines above as the copying pass's display.
ProgressDisplay &statusWindowDisplay();
