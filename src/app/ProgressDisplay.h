#pragma once

#include <QByteArray>
#include <QString>

// The progress window's routines as the copying pass drives them. Ranges
// and positions are the pass's own numbers; a window fits what it cannot
// show into what it can.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;

    virtual void StatusOeffnen(const QString &caption) = 0;
    virtual void StatusSchliessen() = 0;
    virtual void StatusGruppenBereich(qint32 minimum, qint32 maximum) = 0;
    virtual void StatusGruppenPosition(qint32 position) = 0;
    virtual void StatusArtikelBereich(qint32 minimum, qint32 maximum) = 0;
    virtual void StatusArtikelPosition(qint32 position) = 0;
    virtual void StatusText(const QByteArray &text) = 0;

    // Shows at once whatever a display holds back to save work, before the
    // caller does something that may take long.
    virtual void showHeldBackChanges() {}
};
