/*
 * Checks how the target table Ziele is read from an INI file and saved again, and when a read
 * turns on Stapelbetrieb. The usual path is read(), which writes the file, sets the process facts
 * and calls LeseKonfiguration to fill the global table; SchreibeKonfiguration then saves the table
 * through a second IniFile and the bytes are compared. Table and facts are global, so the fixture
 * sets both up before each test. Other tests make the save fail or wait, and check the error text
 * or the bytes left behind.
 */
#include "config/Configuration.h"

#include "ini/IniFile.h"
#include "ini/InstallationLock.h"
#include "platform/Error.h"
#include "platform/ProcessFacts.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing or unreadable file gives the same empty result as an empty one, so the comparisons
// here expect content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper, not the calling test. The bytes are flushed when the
// QFile goes out of scope, so the file is complete on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Waits until the thread has opened the lock file a second time (its
// holder has it open already) and then sleeps: it found the lock held and
// waits to try again. False when that does not happen within 20 s.
bool waitUntilWaitingForLock(pid_t thread, const QString &lockPath)
{
    // The links under /proc/self/fd show resolved paths, so a temporary folder reached through a
    // symbolic link would not match without this. The lock file must exist by now, as the
    // canonical path of a missing file is empty.
    const QString lock = QFileInfo(lockPath).canonicalFilePath();
    const QString stat = QStringLiteral("/proc/self/task/%1/stat").arg(thread);
    const auto opened = [&] {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // Holder and waiter are threads of one process, so both descriptors show up in the same
        // folder.
        return std::count_if(entries.cbegin(), entries.cend(), [&](const QString &fd) {
                   return QFile::symLinkTarget(fds.filePath(fd)) == lock;
               }) >= 2;
    };
    const auto sleeping = [&] {
        const QByteArray line = readFile(stat);
        // The thread's name stands in parentheses and may itself hold blanks or a ')', so the
        // state is looked for after the last one: "42 (a) b) S 1" leaves "S 1". An empty line,
        // from a thread that is gone, counts as not sleeping.
        return line.mid(line.lastIndexOf(')') + 1).trimmed().startsWith('S');
    };
    const QDeadlineTimer deadline(20'000);
    // The open is checked before the sleep, so that a sleep from before the second open does not
    // count.
    while (!(opened() && sleeping())) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetConfigState();
        ASSERT_TRUE(dir.isValid());
        // Sets no arguments for tests that do not go through read(), which would otherwise see the
        // facts of the test before.
        setProcessFacts({dir.filePath(QStringLiteral("trovale")), 0});
    }
    void TearDown() override { resetConfigState(); }

    QString iniPath() const { return dir.filePath(QStringLiteral("trovale.ini")); }

    // The facts are set before LeseKonfiguration because the batch decision depends on the
    // argument count. The IniFile ends with this call; a test that saves opens its own.
    void read(const QByteArray &content, int arguments = 0)
    {
        writeFile(iniPath(), content);
        setProcessFacts({dir.filePath(QStringLiteral("trovale")), arguments});
        IniFile ini(iniPath());
        LeseKonfiguration(ini);
    }

    QTemporaryDir dir;
};

// An empty value gives no entry, while one of blanks alone gives one empty entry. Empty entries at
// the start and in the middle stay, but a comma at the very end adds none: "a,b," has two entries
// and "," has one. Trimming also takes control characters, and Ä stays a capital as only ASCII is
// lowered.
TEST(SourceListParsing, LowersAsciiSplitsAtCommasAndTrims)
{
    // The literal after \x01 is split because d and e are hex digits and would be read as part of
    // the escape.
    const struct
    {
        const char *value;
        QByteArrayList expected;
    } cases[] = {
        {"", {}},
        {"a.b,,c.d", {"a.b", "", "c.d"}},
        {"a.b,", {"a.b"}},
        {",a.b", {"", "a.b"}},
        {"De.Test , AT.Test,,de.comp.os.misc", {"de.test", "at.test", "", "de.comp.os.misc"}},
        {"  \t ", {""}},
        {"\x01" "de.x\x1f,;De.*", {"de.x", ";de.*"}},
        {"ÄRGER.Test", {"Ärger.test"}},
        {"a,b,", {"a", "b"}},
        {",", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseSourceList(QByteArray(c.value)), c.expected) << c.value;
}

// Joining does not always survive a reading back: {""} becomes the empty value, which reads as no
// entry, and {"a", ""} becomes "a,", which reads as {"a"}.
TEST(SourceListJoining, JoinsWithCommasOnly)
{
    EXPECT_EQ(joinSourceList({}), QByteArray());
    EXPECT_EQ(joinSourceList({""}), QByteArray());
    EXPECT_EQ(joinSourceList({"de.test", "", "at.*"}), QByteArray("de.test,,at.*"));
    EXPECT_EQ(joinSourceList({"a", ""}), QByteArray("a,"));
}

TEST_F(ConfigurationTest, WorkedExampleLoadsTwoTargetsInFileOrder)
{
    read("[Settings]\n"
         "intern.sammlung=de.test,at.test\n"
         "intern.archiv=de.comp.os.misc\n"
         "[Groups]\n"
         "intern.sammlung/de.test=1503\n"
         "intern.sammlung/at.test=88\n"
         "intern.archiv/de.comp.os.misc=240\n");

    // The three lines in [Groups] add no targets, so two entries come from seven lines. With no
    // argument and a filled table, Stapelbetrieb is on.
    ASSERT_EQ(Ziele.size(), 2u);
    EXPECT_EQ(Ziele[0].name, QByteArray("intern.sammlung"));
    EXPECT_EQ(*Ziele[0].quellen, (QByteArrayList{"de.test", "at.test"}));
    EXPECT_EQ(Ziele[1].name, QByteArray("intern.archiv"));
    EXPECT_EQ(*Ziele[1].quellen, QByteArrayList{"de.comp.os.misc"});
    EXPECT_TRUE(Stapelbetrieb);
}

TEST_F(ConfigurationTest, ConfirmingUnchangedRewritesSettingsAndKeepsGroups)
{
    const QByteArray original = "[Settings]\n"
                                "intern.sammlung=de.test,at.test\n"
                                "intern.archiv=de.comp.os.misc\n"
                                "[Groups]\n"
                                "intern.sammlung/de.test=1503\n"
                                "intern.archiv/de.comp.os.misc=240\n";
    read(original, 1);
    EXPECT_FALSE(Stapelbetrieb);

    IniFile ini(iniPath());
    SchreibeKonfiguration(ini);

    const QByteArray after = readFile(iniPath());
    // Each section is looked for on its own, so the test does not settle which of them comes first
    // in the file.
    EXPECT_TRUE(after.contains("[Settings]\nintern.sammlung=de.test,at.test\nintern.archiv=de.comp.os.misc\n"))
        << after.constData();
    EXPECT_TRUE(after.contains("[Groups]\nintern.sammlung/de.test=1503\nintern.archiv/de.comp.os.misc=240\n"))
        << after.constData();
}

TEST_F(ConfigurationTest, HandEditedLineIsNormalisedOnTheNextSave)
{
    read("[Settings]\nintern.sammlung=De.Test , AT.Test,,de.comp.os.misc\n");
    ASSERT_EQ(Ziele.size(), 1u);
    // The doubled comma gives an empty third entry, which the save writes back as ",,".
    EXPECT_EQ(*Ziele[0].quellen, (QByteArrayList{"de.test", "at.test", "", "de.comp.os.misc"}));

    IniFile ini(iniPath());
    SchreibeKonfiguration(ini);
    EXPECT_EQ(readFile(iniPath()), QByteArray("[Settings]\nintern.sammlung=de.test,at.test,,de.comp.os.misc\n"));
}

TEST_F(ConfigurationTest, TargetNameKeepsItsCapitalsAndAnEmptyValueGivesNoSources)
{
    read("[Settings]\nIntern.Sammlung=DE.Test\nleer=\n");
    ASSERT_EQ(Ziele.size(), 2u);
    EXPECT_EQ(Ziele[0].name, QByteArray("Intern.Sammlung"));
    EXPECT_EQ(*Ziele[0].quellen, QByteArrayList{"de.test"});
    // A target without sources still owns a list, an empty one, so the pointer can be followed and
    // the save writes "leer=" again.
    EXPECT_TRUE(Ziele[1].quellen->isEmpty());

    IniFile ini(iniPath());
    SchreibeKonfiguration(ini);
    EXPECT_EQ(readFile(iniPath()), QByteArray("[Settings]\nIntern.Sammlung=de.test\nleer=\n"));
}

TEST_F(ConfigurationTest, BatchModeNeedsNoArgumentAndAtLeastOneTarget)
{
    // The last row shows that a mark in [Groups] is not enough: without a line in [Settings] there
    // is no target and so no batch run.
    const struct
    {
        const char *content;
        int arguments;
        bool batch;
    } cases[] = {
        {"[Settings]\nziel=de.test\n", 0, true},
        {"[Settings]\nziel=de.test\n", 1, false},
        {"[Settings]\nziel=de.test\n", 3, false},
        {"[Settings]\n", 0, false},
        {"", 0, false},
        {"[Groups]\nziel/de.test=4\n", 0, false},
    };
    for (const auto &c : cases) {
        // All rows run inside one test, with the fixture's reset only before the first, so each
        // row needs its own or could see targets of the row before.
        resetConfigState();
        read(c.content, c.arguments);
        EXPECT_EQ(Stapelbetrieb, c.batch) << c.content << " args " << c.arguments;
    }
}

TEST_F(ConfigurationTest, MissingFileGivesAnEmptyTableAndCreatesNoIniFile)
{
    // Goes without read(), which would create the very file that has to be missing.
    IniFile ini(iniPath());
    LeseKonfiguration(ini);
    EXPECT_TRUE(Ziele.empty());
    EXPECT_FALSE(Stapelbetrieb);
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(ConfigurationTest, SavingAfterADeleteDropsTheTargetButKeepsItsMarks)
{
    read("[Settings]\na.ziel=de.x\nb.ziel=de.y\n[Groups]\na.ziel/de.x=5\n", 1);
    Ziele.erase(Ziele.begin());

    IniFile ini(iniPath());
    SchreibeKonfiguration(ini);
    const QByteArray after = readFile(iniPath());
    // The equals sign matters here: the mark "a.ziel/de.x=5" is to stay and would match a search
    // for the bare target name.
    EXPECT_FALSE(after.contains("a.ziel=")) << after.constData();
    EXPECT_TRUE(after.contains("b.ziel=de.y")) << after.constData();
    EXPECT_TRUE(after.contains("a.ziel/de.x=5")) << after.constData();
}

TEST_F(ConfigurationTest, DuplicateTargetsEndAsOneEntryWithTheLaterSources)
{
    // The table is filled directly and takes two entries of one name; they meet only when saved
    // under the same key, where the second replaces the first.
    Ziele.push_back({"ziel", std::make_unique<SourceList>(SourceList{"de.a"})});
    Ziele.push_back({"ziel", std::make_unique<SourceList>(SourceList{"de.b"})});

    IniFile ini(iniPath());
    SchreibeKonfiguration(ini);
    EXPECT_EQ(readFile(iniPath()), QByteArray("[Settings]\nziel=de.b\n"));
}

// A target with an empty name (the chooser confirmed without a row) cannot
// be stored; the save fails as a whole and the stored table survives.
TEST_F(ConfigurationTest, UnstorableTargetNameFailsTheSaveWithoutLosingTheTable)
{
    const QByteArray original = "[Settings]\na.ziel=de.x\nb.ziel=de.y\n[Groups]\na.ziel/de.x=5\n";
    read(original, 1);
    // The bad entry comes after two that can be stored, so a save that wrote target by target
    // would have changed the file before it failed.
    Ziele.push_back({"", std::make_unique<SourceList>(SourceList{"de.z"})});

    IniFile ini(iniPath());
    EXPECT_THROW(SchreibeKonfiguration(ini), Error);
    EXPECT_EQ(readFile(iniPath()), original);
}

TEST_F(ConfigurationTest, MissingFolderRaisesTheWriteErrorWithItsPath)
{
    // The folder is not created, so the save cannot make a file there.
    const QString missingFolder = dir.filePath(QStringLiteral("fehlt/trovale.ini"));
    Ziele.push_back({"ziel", std::make_unique<SourceList>(SourceList{"de.a"})});

    IniFile ini(missingFolder);
    try {
        SchreibeKonfiguration(ini);
        FAIL() << "no error";
    } catch (const Error &error) {
        EXPECT_EQ(error.text(), QStringLiteral("Kann nicht nach %1 schreiben").arg(missingFolder));
    }
}

// A file its user may not write, in a folder that user may write: the
// save is refused with the file's path, and the file keeps its bytes (a
// rename over it would have replaced it). The save runs unprivileged, as
// root may write any file.
TEST_F(ConfigurationTest, UnwritableFileRaisesTheWriteErrorWithItsPath)
{
    const QString probe = copyForUnprivileged(QCoreApplication::applicationDirPath()
                                                  + QStringLiteral("/config_save_probe"),
                                              dir.path());
    ASSERT_FALSE(probe.isEmpty());
    const QString folder = dir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ini = folder + QStringLiteral("/trovale.ini");
    const QByteArray before = "[Settings]\nalt=de.b\n[Groups]\nalt/de.b=4\n";
    writeFile(ini, before);
    // The file is filled before its write permission goes. The folder is opened with chmod, which
    // the umask does not reduce, so only the file's own mode can be the reason for a refusal.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);

    const auto [program, arguments] = unprivilegedRun(probe, {ini});
    QProcess save;
    save.start(program, arguments);
    ASSERT_TRUE(save.waitForFinished(30'000));

    EXPECT_EQ(QString::fromLocal8Bit(save.readAllStandardOutput()).trimmed(),
              QStringLiteral("error: Kann nicht nach %1 schreiben").arg(ini))
        << QString::fromLocal8Bit(save.readAllStandardError()).toStdString();
    EXPECT_EQ(readFile(ini), before);
    // Hidden files are listed too, so that a temporary file left behind is found even if its name
    // starts with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());
}

// A batch run holds the installation lock while it writes its marks; a
// save waits for it and then writes.
TEST_F(ConfigurationTest, SaveWaitsForTheLockOfARunningBatchRun)
{
    const QByteArray before = "[Settings]\nalt=de.b\n";
    writeFile(iniPath(), before);
    // Held by a pointer so that the other thread can release the lock by destroying the object.
    auto batchRun = std::make_unique<InstallationLock>(iniPath());
    ASSERT_TRUE(batchRun->tryTake());
    QByteArray whileHeld;
    bool waited = false;
    // The capture calls gettid() while the thread is being made, so saver is the test's own
    // thread, the one that will save; called in the body it would name the helper. The thread is
    // declared after the variables it refers to, so if the save throws it is joined before they
    // go.
    std::jthread finishing([&, saver = ::gettid()] {
        waited = waitUntilWaitingForLock(saver, QFile::decodeName(batchRun->path()));
        // Read before the lock is released, as afterwards the save may already have changed the
        // file. The lock's path is needed earlier still, while the object exists.
        whileHeld = readFile(iniPath());
        batchRun.reset();
    });

    Ziele.push_back({"ziel", std::make_unique<SourceList>(SourceList{"de.a"})});
    IniFile ini(iniPath());
    SchreibeKonfiguration(ini);
    // The join comes before waited and whileHeld are read, as the other thread writes them.
    finishing.join();

    EXPECT_TRUE(waited);
    EXPECT_EQ(whileHeld, before);
    EXPECT_EQ(readFile(iniPath()), QByteArray("[Settings]\nziel=de.a\n"));
}

TEST_F(ConfigurationTest, SaveGivesUpWithAWriteErrorNamingTheLock)
{
    const QByteArray before = "[Settings]\nalt=de.b\n";
    writeFile(iniPath(), before);
    // This lock stays held to the end of the test, so the save runs into its time limit and the
    // test takes that long.
    InstallationLock batchRun(iniPath());
    ASSERT_TRUE(batchRun.tryTake());

    Ziele.push_back({"ziel", std::make_unique<SourceList>(SourceList{"de.a"})});
    IniFile ini(iniPath());
    try {
        SchreibeKonfiguration(ini);
        FAIL() << "no error";
    } catch (const Error &error) {
        // One arg() fills both places, as it replaces each occurrence of %1.
        EXPECT_EQ(error.text(), QStringLiteral("Kann nicht nach %1 schreiben: ein Kopierlauf hält die Sperre %1.lock "
                                               "länger als 5 Sekunden")
                                    .arg(iniPath()));
    }
    EXPECT_EQ(readFile(iniPath()), before);
}

TEST_F(ConfigurationTest, ConfigureModeReasonSaysWhyWithoutAnArgument)
{
    const QString path = iniPath();
    // In the first row the file is missing as well, yet the reason is empty: an argument explains
    // the mode by itself. The unreadable row puts a folder at the file's path, which fails to open
    // as a file even for root, where removed permissions would not.
    const struct
    {
        const char *name;
        int arguments;
        std::function<void()> prepare;
        QString reason;
    } cases[] = {
        {"argument", 1, [] {}, QString()},
        {"missingFile", 0, [] {}, QStringLiteral("die INI-Datei %1 fehlt").arg(path)},
        {"noTarget", 0, [&] { writeFile(path, "[Groups]\nziel/de.a=3\n"); },
         QStringLiteral("in [Settings] von %1 kein Ziel steht").arg(path)},
        {"emptySettings", 0, [&] { writeFile(path, "[Settings]\n"); },
         QStringLiteral("in [Settings] von %1 kein Ziel steht").arg(path)},
        {"unreadable", 0, [&] { QDir().mkpath(path); },
         QStringLiteral("die INI-Datei %1 nicht gelesen werden kann").arg(path)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left a file or a folder at this path. Each of the two calls
        // removes one kind and does nothing to the other.
        QFile::remove(path);
        QDir().rmdir(path);
        c.prepare();
        setProcessFacts({dir.filePath(QStringLiteral("trovale")), c.arguments});
        IniFile ini(path);
        LeseKonfiguration(ini);
        EXPECT_FALSE(Stapelbetrieb);
        EXPECT_EQ(configureModeReason(ini).toStdString(), c.reason.toStdString());
    }
}

} // namespace
