// Takes the README's pictures from the program's own dialogs, fed by a
// sample installation and an in-process news server:
//   trovale-screenshots <folder>
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen).
#include "ConfigurationShots.h"
#include "Picture.h"
#include "ProgressShot.h"
#include "SampleInstallation.h"

#include "app/CopyingPass.h"
#include "app/Program.h"
#include "platform/Error.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {
int shootAll()
{
    // Serves both runs, so it is declared before everything that depends on it.
    SampleInstallation installation;

    installation.startAs(true);
    setConfigurationDialog(shootConfiguration);
    if (runProgram() != 0)
        return 1;

    // The pair comes from the sample ini, where intern.archiv lists de.test as a source; changing
    // either there means changing this text.
    ProgressShot progress("de.test => intern.archiv");
    setProgressDisplay(&progress);
    installation.startAs(false);
    const int exitCode = runProgram();
    // The display is a local object, so the pointer to it is withdrawn before the function
    // returns.
    setProgressDisplay(nullptr);
    // A run can succeed without the picture being taken, so the exit code alone is not enough.
    if (exitCode != 0 || !progress.taken()) {
        std::fprintf(stderr, "Das Fortschrittsfenster wurde nicht aufgenommen.\n");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Counted after QApplication has removed the options it knows, such as -platform; what remains
    // is the program name and the folder.
    if (QApplication::arguments().size() != 2) {
        std::fprintf(stderr, "Aufruf: trovale-screenshots <Ordner>\n");
        return 2;
    }
    const QString folder = QApplication::arguments().at(1);
    // mkpath also succeeds when the folder already exists, so repeated runs can use the same one.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Kann den Ordner %s nicht anlegen\n", qPrintable(folder));
        return 1;
    }
    setPictureFolder(folder);
    try {
        return shootAll();
    } catch (const Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        return 1;
    }
}
