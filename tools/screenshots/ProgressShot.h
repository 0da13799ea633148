#pragma once

#include "app/ProgressDisplay.h"

// The progress window, fed by the batch run, taken as fortschritt.png a
// third of the way through copying the pair named by pairText (the text
// the window shows, up to the count in brackets).
class ProgressShot : public ProgressDisplay
{
public:
    explicit ProgressShot(const QByteArray &pairText);

    bool taken() const { return m_taken; }

    void StatusOeffnen(const QString &caption) override;
    void StatusSchliessen() override;
    void StatusGruppenBereich(qint32 minimum, qint32 maximum) override;
    void StatusGruppenPosition(qint32 position) override;
    void StatusArtikelBereich(qint32 minimum, qint32 maximum) override;
    void StatusArtikelPosition(qint32 position) override;
    void StatusText(const QByteArray &text) override;
    void showHeldBackChanges() override;

private:
    ProgressDisplay &m_window;
    QByteArray m_pairText;
    bool m_inPair = false;
    qint32 m_articles = 0;
    bool m_taken = false;
};
