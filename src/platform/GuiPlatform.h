#pragma once

// Picks Qt's platform plugin; call it with main()'s arguments before the
// QApplication is made.
// Unless QT_QPA_PLATFORM is set or the command line names -platform, the
// program gets a list that falls back to the offscreen platform, so that a
// run where no display answers goes on instead of aborting: "offscreen"
// when neither DISPLAY nor WAYLAND_DISPLAY is set, "xcb;offscreen" when
// DISPLAY is set, "wayland;xcb;offscreen" when only WAYLAND_DISPLAY is.
void chooseGuiPlatform(int argc, char **argv);

// A pass lets the window process its messages once per group, 100,000
// times on a large server, and a round of GLib's main loop costs several
// times one of Qt's own: the program runs on Qt's event loop. It shows no
// GTK dialog that would need GLib's. Call before the QApplication is made.
void chooseEventDispatcher();

// True on Qt's offscreen or minimal platform, where no window can be seen
// and answered.
bool isHeadlessPlatform();

// Qt's own warnings (an unset XDG_RUNTIME_DIR, what the offscreen platform
// cannot do) tell a user nothing, and without a window they would be all
// that a timer's journal holds besides the program's own lines. Call
// before the QApplication is made: from then on Qt's debug, info and
// warning messages are dropped, until showQtDiagnostics() lets them
// through again, where a display is shown. Messages of the categories
// "trovale.*" (the program's own) and Qt's critical ones always go to
// standard error.
void holdBackQtDiagnostics();
void showQtDiagnostics();
