// gui_platform_probe: chooses the platform as the program does, makes a
// QApplication and prints three lines: QT_QPA_PLATFORM after the choice,
// the platform Qt took, and "headless" or "display".

#include "platform/GuiPlatform.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    chooseGuiPlatform(argc, argv);
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    QApplication app(argc, argv);
    std::printf("%s\n%s\n%s\n", chosen.constData(), qPrintable(QGuiApplication::platformName()),
                isHeadlessPlatform() ? "headless" : "display");
    return 0;
}
