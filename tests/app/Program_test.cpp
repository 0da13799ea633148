/*
 * Drives runProgram from process facts and an ini file to its exit code, with the news server, the
 * message boxes, the progress display and the dialog replaced by fakes. The fixture installs the
 * fakes before each test and takes them out afterwards, because they hang on process-wide hooks.
 * start writes the ini file, sets the path and argument count and runs the program; a test then
 * reads the exit code and what the fakes recorded. The installation lock is also probed from
 * inside callbacks, since its state during a run can't be seen once start has returned.
 */
#include "app/Program.h"

#include "app/CopyingPass.h"
#include "app/ProgressDisplay.h"
#include "client/WalkState.h"
#include "config/ConfigState.h"
#include "ini/IniFile.h"
#include "ini/InstallationLock.h"
#include "platform/Error.h"
#include "platform/ProcessFacts.h"
#include "support/FakeMessageBoxes.h"
#include "support/FakeNewsServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

class CountingDisplay : public ProgressDisplay
{
public:
    void StatusOeffnen(const QString &) override
    {
        ++opened;
        if (onOpen)
            onOpen();
    }
    void StatusSchliessen() override { ++closed; }
    void StatusGruppenBereich(qint32, qint32) override {}
    void StatusGruppenPosition(qint32) override {}
    void StatusArtikelBereich(qint32, qint32) override {}
    void StatusArtikelPosition(qint32) override {}
    void StatusText(const QByteArray &) override {}
    int opened = 0;
    int closed = 0;
    // Runs inside StatusOeffnen, so a test can look at the program's state in the middle of a
    // batch run. Empty unless a test sets it.
    std::function<void()> onOpen;
};

// Records whether the installation lock was free when a box was shown.
class LockCheckingBoxes : public FakeMessageBoxes
{
public:
    void show(Icon icon, const QString &caption, const QString &text) override
    {
        FakeMessageBoxes::show(icon, caption, text);
        InstallationLock lock(iniPath);
        lockFreeAtBox.append(lock.tryTake());
    }
    QString iniPath;
    QList<bool> lockFreeAtBox;
};

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetWalkState();
        resetConfigState();
        ASSERT_TRUE(dir.isValid());
        boxes.iniPath = iniPath();
        world.addGroup("de.test", 1, 2);
        world.installFactory();
        setProgressDisplay(&display);
        setConfigurationDialog([this](IniFile &ini) {
            dialogShownFor = QString::fromUtf8(ini.path());
            EXPECT_EQ(Server, nullptr);
        });
    }

    void TearDown() override
    {
        // The dialog hook and the display hook point into this fixture, so they are emptied before
        // its members go.
        setConfigurationDialog({});
        setProgressDisplay(nullptr);
        setNewsServerFactory({});
        resetWalkState();
        resetConfigState();
    }

    // A null ini means that no file is written, which is not the same as an empty one:
    // QByteArray() leaves the directory as it is, and a file from an earlier call stays.
    int start(int arguments, const QByteArray &ini)
    {
        if (!ini.isNull()) {
            // Scoped to this block, so the file is flushed and closed before the program reads it.
            QFile file(dir.filePath(QStringLiteral("trovale.ini")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        setProcessFacts({dir.filePath(QStringLiteral("trovale")), arguments});
        return runProgram();
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("trovale.ini")); }

    QTemporaryDir dir;
    FakeNewsWorld world;
    LockCheckingBoxes boxes;
    CountingDisplay display;
    QString dialogShownFor;
};

TEST_F(ProgramTest, ConfigureModeShowsTheDialogAndCreatesNoServer)
{
    // The case without a file has to come first: the later cases leave trovale.ini behind in the
    // shared directory. The second file holds a copy mark but no target, and the third has a
    // target that the argument overrides.
    const struct
    {
        const char *name;
        int arguments;
        QByteArray ini;
    } cases[] = {
        {"no file, no argument", 0, QByteArray()},
        {"no target, no argument", 0, "[Groups]\nziel/de.test=1\n"},
        {"targets and an argument", 1, "[Settings]\nziel=de.test\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        resetConfigState();
        dialogShownFor.clear();
        EXPECT_EQ(start(c.arguments, c.ini), 0);
        EXPECT_EQ(dialogShownFor, dir.filePath(QStringLiteral("trovale.ini")));
        EXPECT_EQ(world.objectsCreated, 0);
        EXPECT_EQ(display.opened, 0);
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

TEST_F(ProgramTest, BatchRunEndsWithExitCodeZero)
{
    EXPECT_EQ(start(0, "[Settings]\nziel=de.test\n"), 0);
    EXPECT_TRUE(dialogShownFor.isEmpty());
    EXPECT_EQ(world.imported.size(), 2);
    EXPECT_EQ(display.opened, 1);
    EXPECT_EQ(display.closed, 1);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ProgramTest, UnregisteredServerGivesOneMessageAndExitCodeOne)
{
    world.failCreate = true;
    EXPECT_EQ(start(0, "[Settings]\nziel=de.test\n"), 1);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Automatisierungsfehler: Klasse nicht registriert"));
    // Creating the server comes before opening the window, so a failure there leaves nothing on
    // display.
    EXPECT_EQ(display.opened, 0);
}

TEST_F(ProgramTest, ServerErrorMidRunLeavesTheWindowAndGivesExitCodeOne)
{
    world.failOn = QStringLiteral("NewsArtText(1,2)");
    EXPECT_EQ(start(0, "[Settings]\nziel=de.test\n"), 1);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("Automatisierungsfehler: ")));
    EXPECT_EQ(display.opened, 1);
    // After an error the window isn't closed through StatusSchliessen, yet the server object is
    // released.
    EXPECT_EQ(display.closed, 0);
    EXPECT_EQ(world.objectsAlive, 0);
}

TEST_F(ProgramTest, ErrorInTheDialogEndsWithExitCodeOne)
{
    setConfigurationDialog([](IniFile &ini) {
        throw Error(QStringLiteral("Kann nicht nach %1 schreiben").arg(QString::fromUtf8(ini.path())));
    });
    EXPECT_EQ(start(1, QByteArray()), 1);
    ASSERT_EQ(boxes.shown.size(), 1);
    // An Error is reported with the prefix "Fehler: ", a failing server call with
    // "Automatisierungsfehler: ".
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Fehler: Kann nicht nach %1 schreiben")
                                       .arg(dir.filePath(QStringLiteral("trovale.ini"))));
}

TEST_F(ProgramTest, BatchRunHoldsTheInstallationLockWhileItWalks)
{
    // Stays empty if the window never opens, so the comparison below fails then instead of taking
    // a missing probe for a held lock.
    std::optional<bool> lockFreeDuringWalk;
    display.onOpen = [&] {
        InstallationLock other(iniPath());
        lockFreeDuringWalk = other.tryTake();
    };

    EXPECT_EQ(start(0, "[Settings]\nziel=de.test\n"), 0);

    EXPECT_EQ(lockFreeDuringWalk, std::optional<bool>(false));
    InstallationLock after(iniPath());
    EXPECT_TRUE(after.tryTake());
}

// A second run ends at once, before any server object: no window, no box,
// nothing copied, and the exit code of a run with nothing to do.
TEST_F(ProgramTest, SecondBatchRunEndsAtOnceWhileTheLockIsHeld)
{
    // Held by another object in this same process, so the test relies on the lock excluding a
    // second holder on the same path even there.
    InstallationLock held(iniPath());
    ASSERT_TRUE(held.tryTake());

    EXPECT_EQ(start(0, "[Settings]\nziel=de.test\n"), 0);

    EXPECT_EQ(world.objectsCreated, 0);
    EXPECT_EQ(display.opened, 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(world.imported.isEmpty());
    EXPECT_EQ(IniFile(iniPath()).readNumber("Groups", "ziel/de.test", -1), -1);
}

// Configure mode takes no lock, so a dialog left open never keeps a batch
// run out.
TEST_F(ProgramTest, ConfigureModeLeavesTheLockFree)
{
    std::optional<bool> lockFreeInDialog;
    setConfigurationDialog([&](IniFile &) {
        InstallationLock other(iniPath());
        lockFreeInDialog = other.tryTake();
    });
    EXPECT_EQ(start(1, "[Settings]\nziel=de.test\n"), 0);
    EXPECT_EQ(lockFreeInDialog, std::optional<bool>(true));
}

TEST_F(ProgramTest, SkippedPairsGiveOneMessageAfterThePassAndExitCodeOne)
{
    // The equals sign can't stand in an ini key, so this group is skipped. The other two groups
    // bring two articles each, which makes the four imports below.
    world.addGroup("de.x=1", 1, 2);
    world.addGroup("de.zuletzt", 1, 2);

    EXPECT_EQ(start(0, "[Settings]\nziel=de.*\n"), 1);

    EXPECT_EQ(world.imported.size(), 4);
    EXPECT_EQ(display.closed, 1);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Trovale"));
    EXPECT_TRUE(boxes.shown[0].text.startsWith(
        QStringLiteral("Ein Paar wurde übersprungen: nichts davon kopiert, keine Kopiermarke in %1 geschrieben.\n"
                       "Ziel „ziel“, Gruppe „de.x=1“: ")
            .arg(iniPath())))
        << boxes.shown[0].text.toStdString();
    // The lock is given up before the box appears, so a box waiting for its reader keeps no other
    // run out.
    EXPECT_EQ(boxes.lockFreeAtBox, QList<bool>{true});
}

// An error after a skipped pair names both in its one box.
TEST_F(ProgramTest, ErrorAfterASkippedPairNamesBoth)
{
    world.addGroup("de.x=1", 1, 2);
    world.addGroup("de.zuletzt", 1, 2);
    world.groups.move(0, 2); // de.test comes last, with handle 3
    // The skipped pair comes up first, then de.zuletzt is copied, and the error strikes on the
    // second article of the last group.
    world.failOn = QStringLiteral("NewsArtText(3,2)");

    EXPECT_EQ(start(0, "[Settings]\nziel=de.*\n"), 1);

    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("Automatisierungsfehler: ")));
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("\n\nEin Paar wurde übersprungen")))
        << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.lockFreeAtBox, QList<bool>{true});
}

} // namespace
