#pragma once

#include "app/ProgressDisplay.h"
#include "app/TDlgStatus.h"

#include <functional>

// The one window, from StatusOeffnen to StatusSchliessen; nullptr otherwise.
TDlgStatus *DlgStatus();

// Ranges and positions below 0 are shown as 0; a range reaching above
// 65535, the bars' limit, is shown scaled down into it. With no window open
// the routines do nothing.
void StatusOeffnen(const QString &caption);
void StatusSchliessen();
void StatusGruppenBereich(qint32 minimum, qint32 maximum);
void StatusGruppenPosition(qint32 position);
void StatusArtikelBereich(qint32 minimum, qint32 maximum);
void StatusArtikelPosition(qint32 position);
void StatusText(const QByteArray &text);

// Paints at once what the window holds back for the next frame; for a
// caller about to do something that may take long.
void showHeldBackChanges();

// While the program waits for a server: paints what is held back, and lets
// every window repaint and move, with input left for the next update.
void paintWhileWaiting();

// The clock that paces the window's painting, in nanoseconds from any fixed
// point: the steady clock, unless a caller (a test) drives it by hand. An
// empty function brings the steady clock back.
using StatusClock = std::function<qint64()>;
void setStatusClock(StatusClock clock);

// The routines above as the copying pass's display.
ProgressDisplay &statusWindowDisplay();
