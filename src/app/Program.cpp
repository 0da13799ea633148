#include "app/Program.h"

#include "app/CopyingPass.h"
#include "app/PassSummary.h"
#include "app/PassWarnings.h"
#include "app/SkippedPairs.h"
#include "client/GroupWalker.h"
#include "config/ConfigState.h"
#include "config/Configuration.h"
#include "ini/IniFile.h"
#include "ini/InstallationLock.h"
#include "platform/Error.h"
#include "platform/MessageBoxes.h"
#include "platform/NativePath.h"
#include "platform/ProcessFacts.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {
std::function<void(IniFile &)> configurationDialog;

// Held by a batch run from Vorbereiten to the end of its walk.
std::unique_ptr<InstallationLock> batchLock;
bool batchRunStarted = false; // so the skipped pairs are this run's
QString busyLockPath;         // set when another run held the lock
bool passSummaryShown = false;

struct WalkFailure
{
    QString kind;
    QString text;
};

void showFatalError(const QString &kind, const QString &text)
{
    messageBoxes().show(MessageBoxes::Icon::Error, QStringLiteral("Trovale"),
                        QStringLiteral("%1: %2").arg(kind, text));
}

// Runs the walk and gives back the error that ended it, if any. The batch
// lock is let go before anything is shown, so that no box that waits for a
// click keeps the next run out.
std::optional<WalkFailure> walk()
{
    struct ReleaseLock
    {
        ~ReleaseLock() { batchLock.reset(); }
    } releaseLock;
    try {
        DurchlaufeGruppen({Vorbereiten, Anfangen, GruppeBearbeiten, Abschliessen});
    } catch (const Error &error) {
        return WalkFailure{error.kind(), error.text()};
    } catch (const std::bad_alloc &) {
        return WalkFailure{QStringLiteral("Speicherfehler"), QStringLiteral("Zu wenig Arbeitsspeicher")};
    } catch (const std::exception &error) {
        return WalkFailure{QStringLiteral("Fehler"), QString::fromLocal8Bit(error.what())};
    }
    return std::nullopt;
}

// An unattended run must not wait for a click: one line, and the run ends
// as a run that had nothing to do.
void reportBusy()
{
    const QString line = QStringLiteral("Trovale: Ein anderer Lauf arbeitet schon mit dieser Installation "
                                        "(Sperre %1); dieser Lauf endet, ohne zu kopieren.")
                             .arg(busyLockPath);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// The warnings only after a whole walk: one that ended early has not seen
// every group a source might hit.
void reportPassSummary(bool walkWhole)
{
    if (walkWhole) {
        for (const QString &warning : passWarnings().lines(shownPath(folderOf(processFacts().executablePath))))
            std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
    }
    const QString line = passSummaryLine(passCount().articles(), passCount().targets(), skippedPairs().size());
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// Shows what ended the pass, and the skipped pairs; answers the exit code.
int showOutcome(const std::optional<WalkFailure> &failure, const QString &skipped)
{
    if (failure) {
        const QString text = skipped.isEmpty() ? failure->text : failure->text + QStringLiteral("\n\n") + skipped;
        showFatalError(failure->kind, text);
        return 1;
    }
    if (!skipped.isEmpty()) {
        messageBoxes().show(MessageBoxes::Icon::Error, QStringLiteral("Trovale"), skipped);
        return 1;
    }
    return 0;
}
} // namespace

void setPassSummaryShown(bool shown)
{
    passSummaryShown = shown;
}

void setConfigurationDialog(std::function<void(IniFile &)> zeigeKonfiguration)
{
    configurationDialog = std::move(zeigeKonfiguration);
}

bool Vorbereiten(IniFile &ini)
{
    LeseKonfiguration(ini);
    const bool batch = Stapelbetrieb;
    if (!batch) {
        if (configurationDialog)
            configurationDialog(ini);
        return false;
    }
    auto lock = std::make_unique<InstallationLock>(ini.path());
    if (!lock->tryTake()) {
        busyLockPath = shownPath(lock->path());
        return false;
    }
    batchLock = std::move(lock);
    batchRunStarted = true;
    return true;
}

int runProgram()
{
    batchRunStarted = false;
    busyLockPath.clear();
    const std::optional<WalkFailure> failure = walk();
    if (!busyLockPath.isEmpty()) {
        reportBusy();
        return 0;
    }
    const QString skipped = batchRunStarted && !skippedPairs().isEmpty()
                                ? skippedPairs().report(shownPath(iniPathFor(processFacts().executablePath)))
                                : QString();
    int exitCode = showOutcome(failure, skipped);
    if (passSummaryShown && batchRunStarted) {
        reportPassSummary(!failure);
        // A source that feeds nothing fails every pass alike, so an unwatched
        // run says so in its code; a mark above its group's highest number
        // is met once (the pass writes that number back) and is no fault of
        // the configuration.
        if (!failure && passWarnings().configurationFeedsNothing())
            exitCode = 1;
    }
    return exitCode;
}
