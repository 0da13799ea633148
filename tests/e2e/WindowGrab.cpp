// window_grab WINDOW-ID FILE.png: saves what the X server shows of that
// window, as it is on screen now (an unpainted window shows what lay there
// before it), so that a test can look at another program's window.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    bool numeric = false;
    const WId window = arguments.size() == 3 ? arguments[1].toULongLong(&numeric, 0) : 0;
    if (!numeric) {
        std::fputs("usage: window_grab WINDOW-ID FILE.png\n", stderr);
        return 2;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
    if (shot.isNull() || !shot.save(arguments[2], "PNG")) {
        std::fputs("window_grab: no image of that window\n", stderr);
        return 1;
    }
    return 0;
}
