#include "app/CopyingPass.h"
#include "app/DStatus.h"
#include "app/Program.h"
#include "bus/Automation.h"
#include "client/TessaroServer.h"
#include "config/Configuration.h"
#include "config/DlgConfig.h"
#include "platform/Error.h"
#include "platform/GuiPlatform.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessFacts.h"
#include "platform/QtMessageBoxes.h"

#include <QApplication>

namespace {
// Configure mode needs a screen; without one it ends with a message before
// any server object is made. A run without an argument, as from a timer,
// also says why it did not copy.
void showConfiguration(IniFile &ini)
{
    if (isHeadlessPlatform()) {
        QString text = QStringLiteral("Der Konfigurationsmodus braucht eine grafische Anzeige, "
                                      "es ist aber keine erreichbar (DISPLAY).");
        const QString reason = configureModeReason(ini);
        if (!reason.isEmpty())
            text += QStringLiteral(" Gewählt wurde er, weil %1.").arg(reason);
        throw Error(text);
    }
    ZeigeKonfiguration(ini);
}
} // namespace

int main(int argc, char **argv)
{
    // Taken before QApplication removes the arguments it knows: any argument
    // at all, -platform included, means configure mode.
    setProcessFacts(readProcessFacts(argc));
    chooseGuiPlatform(argc, argv);
    chooseEventDispatcher();
    holdBackQtDiagnostics();

    QApplication app(argc, argv);
    if (!isHeadlessPlatform())
        showQtDiagnostics();
    QApplication::setQuitOnLastWindowClosed(false);

    QtMessageBoxes boxes;
    setMessageBoxes(&boxes);
    setNewsServerFactory(createTessaroServer);
    // A slow answer must not leave a window unpainted.
    setAutomationWaitHook(paintWhileWaiting);
    setProgressDisplay(&statusWindowDisplay());
    setConfigurationDialog(showConfiguration);
    // Without a window, as from a timer, the journal tells what a run did.
    setPassSummaryShown(isHeadlessPlatform());

    const int exitCode = runProgram();
    setMessageBoxes(nullptr);
    return exitCode;
}
