/*
 * Prepares Qt's start through environment variables and a message handler, which must be in place
 * before the QApplication is made. The handler stays installed for good: the two diagnostics
 * functions only flip a flag that it reads at each message. What it lets through goes on to the
 * handler that was there before.
 */
#include "platform/GuiPlatform.h"

#include <QByteArrayView>
#include <QGuiApplication>

#include <atomic>
#include <cstdio>

namespace {
QtMessageHandler qtHandler = nullptr;
std::atomic<bool> qtDiagnosticsShown = false;

// The program's own lines stand alone, as its other messages do, without
// the category in front.
void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArrayView(context.category).startsWith("trovale.")) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    if (qtHandler && (qtDiagnosticsShown || type == QtCriticalMsg || type == QtFatalMsg))
        qtHandler(type, context, message);
}

bool namesPlatform(int argc, char **argv)
{
    // Starts at 1, since argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "-platform" || argument == "--platform")
            return true;
    }
    return false;
}

QByteArray platformList()
{
    // DISPLAY is asked first: with both variables set the list is "xcb;offscreen", without
    // wayland.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return "xcb;offscreen";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return "wayland;xcb;offscreen";
    return "offscreen";
}
} // namespace

void chooseGuiPlatform(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || namesPlatform(argc, argv))
        return;
    qputenv("QT_QPA_PLATFORM", platformList());
}

void chooseEventDispatcher()
{
    qputenv("QT_NO_GLIB", "1");
}

bool isHeadlessPlatform()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

void holdBackQtDiagnostics()
{
    qtDiagnosticsShown = false;
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    // On a second call the previous handler is handleMessage itself; keeping that would make it
    // call itself without end.
    if (previous != handleMessage)
        qtHandler = previous;
}

void showQtDiagnostics()
{
    qtDiagnosticsShown = true;
}
