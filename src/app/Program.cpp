#include "app/Program.h"

#include "app/CopyingPass.h"
#include "config/ConfigState.h"
#include "config/Configuration.h"
#include "platform/Error.h"
#include "platform/MessageBoxes.h"
#include "server/GroupWalker.h"

namespace {
std::function<void(IniFile &)> configurationDialog;

void showFatalError(const QString &kind, const QString &text)
{
    messageBoxes().show(MessageBoxes::Icon::Error, QStringLiteral("Trovale"),
                        QStringLiteral("%1: %2").arg(kind, text));
}
} // namespace

void setConfigurationDialog(std::function<void(IniFile &)> zeigeKonfiguration)
{
    configurationDialog = std::move(zeigeKonfiguration);
}

bool Vorbereiten(IniFile &ini)
{
    LeseKonfiguration(ini);
    const bool batch = Stapelbetrieb;
    if (!batch && configurationDialog)
        configurationDialog(ini);
    return batch;
}

int runProgram()
{
    try {
        DurchlaufeGruppen({Vorbereiten, Anfangen, GruppeBearbeiten, Abschliessen});
    } catch (const Error &error) {
        showFatalError(error.kind(), error.text());
        return 1;
    } catch (const std::bad_alloc &) {
        showFatalError(QStringLiteral("Speicherfehler"), QStringLiteral("Zu wenig Arbeitsspeicher"));
        return 1;
    } catch (const std::exception &error) {
        showFatalError(QStringLiteral("Fehler"), QString::fromLocal8Bit(error.what()));
        return 1;
    }
    return 0;
}
