/*
 * Passes each progress call on to the real status window and watches the calls on the way to pick
 * the moment for one picture. StatusText decides whether the wanted pair is running,
 * StatusArtikelBereich gives the length, and StatusArtikelPosition takes the shot.
 */
#include "ProgressShot.h"

#include "Picture.h"

#include "app/DStatus.h"

ProgressShot::ProgressShot(const QByteArray &pairText) : m_window(statusWindowDisplay()), m_pairText(pairText)
{
}

void ProgressShot::StatusOeffnen(const QString &caption)
{
    m_window.StatusOeffnen(caption);
}

void ProgressShot::StatusSchliessen()
{
    m_window.StatusSchliessen();
}

void ProgressShot::StatusGruppenBereich(qint32 minimum, qint32 maximum)
{
    m_window.StatusGruppenBereich(minimum, maximum);
}

void ProgressShot::StatusGruppenPosition(qint32 position)
{
    m_window.StatusGruppenPosition(position);
}

void ProgressShot::StatusArtikelBereich(qint32 minimum, qint32 maximum)
{
    m_window.StatusArtikelBereich(minimum, maximum);
    m_articles = maximum - minimum;
}

void ProgressShot::StatusArtikelPosition(qint32 position)
{
    m_window.StatusArtikelPosition(position);
    // With a range of 0 to 300 the first position of 100 or more triggers the picture; m_taken
    // keeps later ones from repeating it.
    if (m_inPair && !m_taken && position >= m_articles / 3) {
        m_window.showHeldBackChanges();
        savePicture(DlgStatus(), QStringLiteral("fortschritt.png"));
        m_taken = true;
    }
}

void ProgressShot::StatusText(const QByteArray &text)
{
    m_window.StatusText(text);
    // The " (" keeps a pair whose name merely begins with the wanted one from matching.
    m_inPair = text.startsWith(m_pairText + " (");
}

void ProgressShot::showHeldBackChanges()
{
    m_window.showHeldBackChanges();
}
