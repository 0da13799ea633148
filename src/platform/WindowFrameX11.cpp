/*
 * Sets the Motif hints property on a widget's X11 window over the connection Qt already has.
 * Without the xcb platform, a connection or the atom, it returns and leaves the window as it is.
 */
#include "platform/WindowFrame.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace {
// _MOTIF_WM_HINTS, as window managers from Motif's to today's read it.
struct MotifWmHints
{
    // Says which of the following fields count; a reader ignores those whose bit is not set.
    std::uint32_t flags;
    std::uint32_t functions;
    std::uint32_t decorations;
    std::int32_t inputMode;
    std::uint32_t status;
};
constexpr std::uint32_t HintsFunctions = 1u << 0;
constexpr std::uint32_t HintsDecorations = 1u << 1;
constexpr std::uint32_t FunctionMove = 1u << 2;
constexpr std::uint32_t DecorationBorder = 1u << 1;
constexpr std::uint32_t DecorationTitle = 1u << 3;

// Waits for the X server's answer. The reply is allocated by xcb and must be freed here; it is
// null on an error, which free() accepts.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}
} // namespace

void askForFixedDialogFrame(QWidget *window)
{
    // The offscreen platform may answer as X11 too, without a connection.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t hintsAtom = atom(connection, "_MOTIF_WM_HINTS");
    if (hintsAtom == XCB_ATOM_NONE)
        return;
    // This gives flags 3, functions 4 and decorations 10. What is not listed counts as not wanted.
    const MotifWmHints hints{HintsFunctions | HintsDecorations, FunctionMove, DecorationBorder | DecorationTitle, 0, 0};
    // The property is sent as 32-bit units, here 20 / 4 = 5 of them. winId() creates the native
    // window if there is none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), hintsAtom, hintsAtom,
                        32, sizeof hints / 4, &hints);
    xcb_flush(connection);
}
