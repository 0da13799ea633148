#pragma once

class QWidget;

// Asks the window manager to frame a top-level window as a fixed dialog
// frame with its title and nothing to act on: no system menu, no close,
// minimise or maximise button, no resizing; moving stays allowed. The
// window is created if it was not yet; call it before the window is
// shown. Qt's window flags cannot say this: without any of those buttons
// they let the window manager offer all of them.
void askForFixedDialogFrame(QWidget *window);
