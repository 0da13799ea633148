// While the catalogues are built the dialog is painted and shows how many
// group names have come; input to it waits until the building ends, and
// the wait cursor stays.
#include "config/Catalogues.h"
#include "config/TDlgConfig.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>

namespace {
// Often enough to follow a window moved over the dialog, seldom enough to
// cost the building nothing worth measuring.
constexpr qint64 RepaintMs = 40;
} // namespace

void TDlgConfig::zeigeKatalogFortschritt(qint32 received, qint32 count)
{
    if (m_katalogGezeigt.isValid() && m_katalogGezeigt.elapsed() < RepaintMs)
        return;
    m_katalogGezeigt.start();
    pKatalog->setRange(0, qMax(count, 1));
    pKatalog->setValue(qBound(0, received, qMax(count, 1)));
    pKatalog->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TDlgConfig::katalogFertig()
{
    m_katalogGezeigt.invalidate();
    pKatalog->hide();
}

// The window manager's close is no user input to hold off; while the
// catalogues are built it is refused, as the handler still runs.
void TDlgConfig::closeEvent(QCloseEvent *event)
{
    if (m_katalogGezeigt.isValid()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
