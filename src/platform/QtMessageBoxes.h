#pragma once

#include "platform/MessageBoxes.h"

// Message boxes as QMessageBox windows with German button texts and no
// owner window. Where no window can be answered (offscreen or minimal
// platform, or no QApplication), caption and text go to standard error and
// the box counts as answered with OK (a confirmation with Nein).
class QtMessageBoxes : public MessageBoxes
{
public:
    enum class Display { Auto, Windows, StandardError };

    // Auto decides at each box from the running platform.
    explicit QtMessageBoxes(Display display = Display::Auto);

    void show(Icon icon, const QString &caption, const QString &text) override;
    bool confirm(const QString &caption, const QString &text) override;

private:
    bool useStandardError() const;

    Display m_display;
    StderrMessageBoxes m_stderr;
};
