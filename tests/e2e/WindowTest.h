#pragma once

#include "E2eTest.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>

// A window manager from Debian and how it is started on the private X
// server.
struct WindowManagerCase
{
    const char *name; // the test's name for it
    const char *program;
    QStringList arguments;
};

// Tests of trovale's windows as a window manager handles them: a window
// manager on the private Xvfb, and xdotool and xprop to look and type.
class WindowTest : public E2eTest
{
protected:
    void TearDown() override;

    // Starts it and waits until it announces itself on the root window.
    void startWindowManager(const WindowManagerCase &manager);

    // Runs the program on the display; a failure fails the test. Answers
    // its output, trimmed.
    QString onDisplay(const QString &program, const QStringList &arguments);
    QString xdotool(const QStringList &arguments) { return onDisplay(QStringLiteral("xdotool"), arguments); }
    // Keys one after another, as xdotool names them, parted by blanks.
    void key(const QString &keys)
    {
        xdotool(QStringList{QStringLiteral("key")} + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }

    // The visible window of trovale with this title, once it has the
    // keyboard (or, with needsFocus false, once it is shown); empty after
    // the timeout, with the test failed.
    QString waitForWindow(const QString &title, bool needsFocus = true);
    // Fails the test when the window never gets the keyboard.
    void waitForFocus(const QString &window);

    // The value of a property of a window as xprop prints it, after "= ";
    // empty when the window has none.
    QString property(const QString &window, const char *name);

private:
    QProcess m_windowManager;
};

inline void PrintTo(const WindowManagerCase &manager, std::ostream *out)
{
    *out << manager.name;
}
