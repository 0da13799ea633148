#include "app/Program.h"

#include "app/CopyingPass.h"
#include "app/ProgressDisplay.h"
#include "config/ConfigState.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/ProcessFacts.h"
#include "server/GroupState.h"
#include "support/FakeMessageBoxes.h"
#include "support/FakeNewsServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CountingDisplay : public ProgressDisplay
{
public:
    void StatusOeffnen(const QString &) override { ++opened; }
    void StatusSchliessen() override { ++closed; }
    void StatusGruppenBereich(qint32, qint32) override {}
    void StatusGruppenPosition(qint32) override {}
    void StatusArtikelBereich(qint32, qint32) override {}
    void StatusArtikelPosition(qint32) override {}
    void StatusText(const QByteArray &) override {}
    int opened = 0;
    int closed = 0;
};

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGroupState();
        resetConfigState();
        ASSERT_TRUE(dir.isValid());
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
        setConfigurationDialog({});
        setProgressDisplay(nullptr);
        setNewsServerFactory({});
        resetGroupState();
        resetConfigState();
    }

    int start(int arguments, const QByteArray &ini)
    {
        if (!ini.isNull()) {
            QFile file(dir.filePath(QStringLiteral("trovale.ini")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        setProcessFacts({dir.filePath(QStringLiteral("trovale")), arguments});
        return runProgram();
    }

    QTemporaryDir dir;
    FakeNewsWorld world;
    FakeMessageBoxes boxes;
    CountingDisplay display;
    QString dialogShownFor;
};

TEST_F(ProgramTest, ConfigureModeShowsTheDialogAndCreatesNoServer)
{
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
    EXPECT_EQ(display.opened, 0);
}

TEST_F(ProgramTest, ServerErrorMidRunLeavesTheWindowAndGivesExitCodeOne)
{
    world.failOn = QStringLiteral("NewsArtText(1,2)");
    EXPECT_EQ(start(0, "[Settings]\nziel=de.test\n"), 1);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("Automatisierungsfehler: ")));
    EXPECT_EQ(display.opened, 1);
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
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Fehler: Kann nicht nach %1 schreiben")
                                       .arg(dir.filePath(QStringLiteral("trovale.ini"))));
}

} // namespace
