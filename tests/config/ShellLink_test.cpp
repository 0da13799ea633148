/*
 * Runs StelleVerknuepfungSicher() and ErzeugeVerknuepfung() against temporary folders on disk and
 * against a writer that only records. The fixture pretends an executable lies in a folder under
 * its own temporary root, runs the step with message boxes faked, and the test then looks at what
 * the folder holds. Process facts and shortcut writer are global settings: a test has to set them
 * before the step runs, and TearDown() puts both back. With no writer set, the platform's own one
 * is at work and leaves a .desktop file.
 */
#include "config/ShellLink.h"

#include "platform/NativePath.h"
#include "platform/ProcessFacts.h"
#include "platform/ShortcutWriter.h"
#include "support/DesktopEntryReader.h"
#include "support/FakeMessageBoxes.h"
#include "support/Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same text serves as file name and as the link's Comment; the Name entry is expected to be
// this text without ".desktop".
const QString LinkName = QStringLiteral("Trovale konfigurieren.desktop");

// System makes the list include symlinks whose target is missing, and Hidden includes dot files.
// Without them a dangling link would seem gone, and a stray temporary file would go unnoticed.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

class ShellLinkTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both settings outlive the fixture, so a value left here would steer the next test in
        // this process.
        setProcessFacts(ProcessFacts{});
        setShortcutWriter(nullptr);
    }

    // Pretends the running executable lies in folder (created when asked).
    QString placeExecutable(const QString &folderName, bool create = true)
    {
        // The name may hold slashes, as "Meine Programme/Trovale ..." does: mkpath() creates the
        // parents too. The link path given back is the place where the step is expected to write.
        folder = root.path() + u'/' + folderName;
        if (create) {
            EXPECT_TRUE(QDir().mkpath(folder));
        }
        executable = folder + QStringLiteral("/trovale");
        setProcessFacts({executable, 0});
        return folder + u'/' + LinkName;
    }

    // Runs the step as reading the configuration does, and checks that it
    // stayed silent.
    void runStep()
    {
        // The fake has to exist before the step runs, so that a box opened by the step lands in
        // boxes.shown. A new one for each run keeps an earlier run's boxes out of the count.
        FakeMessageBoxes boxes;
        EXPECT_NO_THROW(StelleVerknuepfungSicher());
        EXPECT_TRUE(boxes.shown.isEmpty());
    }

    // Each test has its own fixture object and so its own root, which is removed with the fixture,
    // after TearDown().
    QTemporaryDir root;
    QString folder;
    QString executable;
};

class ShellLinkFolderTest : public ShellLinkTest, public ::testing::WithParamInterface<const char *>
{
};

// Reads the written file back through a parser instead of comparing text, so the quoting may take
// any form that yields the right arguments. The ASSERTs on problem come first because the values
// of an unreadable entry would say nothing.
TEST_P(ShellLinkFolderTest, FirstStartWritesLinkThatOpensConfigureMode)
{
    const QString linkPath = placeExecutable(QString::fromUtf8(GetParam()));
    runStep();

    const DesktopEntry entry = readDesktopEntryFile(linkPath);
    ASSERT_TRUE(entry.problem.isEmpty()) << entry.problem.toStdString();
    const ExecLine exec = splitExec(entry.value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec.problem.isEmpty()) << exec.problem.toStdString();
    // The folder names put quotes, a dollar sign, a percent sign, a backslash and spaces into
    // Exec, where several of these have a meaning of their own. Only correct escaping gives back
    // exactly two arguments: the path unchanged and "/cfg".
    EXPECT_EQ(startedArgv(exec.argv), QStringList({executable, QStringLiteral("/cfg")}));
    EXPECT_EQ(entry.value(QStringLiteral("Path")), folder);
    EXPECT_EQ(entry.value(QStringLiteral("Comment")), LinkName);
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Trovale konfigurieren"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(linkPath).constData(), &info), 0);
    // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so 0755 must
    // match exactly, with none of them set.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // The validator's verdict counts only where the helper gives a result; otherwise the checks
    // above stand alone.
    if (const auto result = runDesktopFileValidate(linkPath)) {
        EXPECT_EQ(result->exitCode, 0) << result->output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ShellLinkFolderTest,
                         ::testing::Values("bin", "Meine Programme/Trovale $1 100% \"neu\"",
                                           "Jürgen\\Übersicht"));

// What a user or an earlier start left at the link's place.
enum class Occupant { OwnText, EmptyFile, SymlinkToFile, DanglingSymlink };

class ShellLinkOccupiedTest : public ShellLinkTest, public ::testing::WithParamInterface<Occupant>
{
};

// The file gets a modification time far in the past before the step runs. A rewrite with the very
// same bytes would therefore still show, by its newer time.
TEST_P(ShellLinkOccupiedTest, ExistingEntryIsNeitherReadNorChanged)
{
    const QString linkPath = placeExecutable(QStringLiteral("bin"));
    const QString elsewhere = root.path() + QStringLiteral("/anderswo.desktop");
    const QByteArray ownText = "[Desktop Entry]\nExec=/alt/trovale /cfg\n";
    const QDateTime past = QDateTime::fromSecsSinceEpoch(1000000000);

    // The file is closed before its time is set, since a late flush of buffered bytes would move
    // the time forward again. ReadWrite opens it the second time because WriteOnly alone would
    // truncate it. A failing ASSERT leaves only the lambda, not the test, though the failure is
    // recorded.
    const auto writeFile = [&](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    };
    switch (GetParam()) {
    case Occupant::OwnText: writeFile(linkPath, ownText); break;
    case Occupant::EmptyFile: writeFile(linkPath, QByteArray()); break;
    // The target lies in the root, outside the executable's folder, so the folder still holds a
    // single entry. Its old time is what lastModified() reports later, because that call follows
    // the link.
    case Occupant::SymlinkToFile:
        writeFile(elsewhere, ownText);
        ASSERT_TRUE(QFile::link(elsewhere, linkPath));
        break;
    case Occupant::DanglingSymlink: ASSERT_TRUE(QFile::link(elsewhere, linkPath)); break;
    }
    // exists() follows a symlink and isSymLink() does not. A dangling link therefore gives
    // wasSymLink true and existed false, and there are no bytes to remember.
    const bool wasSymLink = QFileInfo(linkPath).isSymLink();
    const bool existed = QFileInfo::exists(linkPath);
    QByteArray bytesBefore;
    if (existed) {
        QFile file(linkPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytesBefore = file.readAll();
    }

    runStep();

    const QFileInfo after(linkPath);
    EXPECT_EQ(after.isSymLink(), wasSymLink);
    EXPECT_EQ(after.exists(), existed);
    if (existed) {
        QFile file(linkPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytesBefore);
        EXPECT_EQ(after.lastModified(), past);
    }
    // Opening the dangling link for writing would create its target, which no look at the link's
    // own name would tell apart from a harmless step.
    if (GetParam() == Occupant::DanglingSymlink) {
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
    }
    // One entry under the link's name also means that no temporary or backup file was left beside
    // it.
    EXPECT_EQ(entriesOf(folder), QStringList({LinkName}));
}

INSTANTIATE_TEST_SUITE_P(Occupants, ShellLinkOccupiedTest,
                         ::testing::Values(Occupant::OwnText, Occupant::EmptyFile,
                                           Occupant::SymlinkToFile, Occupant::DanglingSymlink));

TEST_F(ShellLinkTest, SecondStartLeavesTheWrittenLinkAlone)
{
    const QString linkPath = placeExecutable(QStringLiteral("bin"));
    runStep();
    // The first start has just written the link, so its time is set back; a second write within
    // the same clock tick could otherwise pass unnoticed.
    const QDateTime past = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile file(linkPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    // A moved executable does not bring the link up to date.
    setProcessFacts({folder + QStringLiteral("/umbenannt"), 0});
    runStep();

    EXPECT_EQ(QFileInfo(linkPath).lastModified(), past);
    // The facts now name "umbenannt", yet Exec must still hold the path of the first start.
    EXPECT_EQ(splitExec(readDesktopEntryFile(linkPath).value(QStringLiteral("Exec"))).argv,
              QStringList({executable, QStringLiteral("/cfg")}));
}

// A folder at the link's path is no existing link, so the step goes on to write and fails. The
// folder must stay, empty, with nothing new beside it.
TEST_F(ShellLinkTest, FolderNamedLikeTheLinkDoesNotCountAndWriteFailsSilently)
{
    const QString linkPath = placeExecutable(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(linkPath));
    runStep();
    EXPECT_TRUE(QFileInfo(linkPath).isDir());
    EXPECT_TRUE(entriesOf(linkPath).isEmpty());
    EXPECT_EQ(entriesOf(folder), QStringList({LinkName}));
}

TEST_F(ShellLinkTest, MissingFolderWritesNothingSilently)
{
    // The false leaves the folder uncreated; the step must not create it to make room for the
    // link.
    placeExecutable(QStringLiteral("fehlt"), false);
    runStep();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Root passes over permission bits, so the step has to run as an unprivileged user for the folder
// to refuse the write. The tree is handed over before the write bit goes.
TEST_F(ShellLinkTest, ReadOnlyFolderWritesNothingAndNextStartTriesAgain)
{
    const QString linkPath = placeExecutable(QStringLiteral("bin"));
    handToUnprivileged(root.path());
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The fake boxes live inside the function because the step runs there. Their number comes back
    // as text, so "0" means that nothing was shown.
    const QByteArray outcome = runUnprivileged([] {
        FakeMessageBoxes boxes;
        StelleVerknuepfungSicher();
        return QByteArray::number(boxes.shown.size());
    });
    EXPECT_EQ(outcome, "0");
    // The folder is listed while still read-only and judged only after the write bit is back,
    // which the next start needs for its write.
    const QStringList entries = entriesOf(folder);
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner));
    EXPECT_TRUE(entries.isEmpty());

    runStep();
    EXPECT_TRUE(QFileInfo(linkPath).isFile());
}

// A folder named in bytes that are no UTF-8 (Latin-1 "café", 0xFF) gets
// its link under its own name, not under a decoded one.
TEST_F(ShellLinkTest, FolderNamedInAnyBytesGetsItsLink)
{
    // The path stays in bytes throughout, since a QString would turn each of the two invalid bytes
    // into U+FFFD. The later check asks for exactly that decoded name, "caf" with two replacement
    // characters, which must not exist.
    const QByteArray bytesFolder = nativePath(root.path()) + "/caf\xE9\xFF";
    ASSERT_EQ(::mkdir(bytesFolder.constData(), 0755), 0);
    setProcessFacts({bytesFolder + "/trovale", 0});
    runStep();
    const QByteArray linkPath = bytesFolder + '/' + nativePath(LinkName);
    EXPECT_TRUE(entryExists(linkPath));
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/caf\uFFFD\uFFFD")));
    // QTemporaryDir cannot remove what it cannot name.
    ::unlink(linkPath.constData());
    ::rmdir(bytesFolder.constData());
}

// Without the executable's real place the step must not fall back on the
// root folder or the working folder.
TEST_F(ShellLinkTest, UnknownExecutablePathWritesNothing)
{
    // The empty path would lead to "/" plus the link name, the bare name to the working folder.
    // Both places are checked for both paths.
    for (const QString &path : {QString(), QStringLiteral("trovale")}) {
        setProcessFacts({path, 0});
        const QString inRoot = QStringLiteral("/") + LinkName;
        const QString inCurrent = QDir::current().filePath(LinkName);
        // A link that lay there before the test is no sign of a fault and is not the test's to
        // delete, so it switches off both the checks and the removal.
        const bool wereThere = QFileInfo::exists(inRoot) || QFileInfo::exists(inCurrent);
        runStep();
        if (!wereThere) {
            EXPECT_FALSE(QFileInfo::exists(inRoot)) << path.toStdString();
            EXPECT_FALSE(QFileInfo::exists(inCurrent)) << path.toStdString();
            // Clears away what a failing step wrote; left there, it would make wereThere true in
            // the next round and hide the same failure.
            QFile::remove(inRoot);
            QFile::remove(inCurrent);
        }
    }
}

// Stands in for the platform's writer: records what it was asked.
class RecordingWriter : public ShortcutWriter
{
public:
    // The object registers itself for its own lifetime. As a local variable it has to be created
    // before the code under test runs, and it is withdrawn before its pointer turns invalid.
    RecordingWriter() { setShortcutWriter(this); }
    ~RecordingWriter() override { setShortcutWriter(nullptr); }

    QString fileExtension() const override { return QStringLiteral(".lnk"); }
    Outcome save(const ShortcutLink &link, const QByteArray &linkPath) override
    {
        // Recorded before the throw, so that a failing save still counts as a call. When throws is
        // set, outcome plays no part.
        calls.append({link, linkPath});
        if (throws)
            throw std::runtime_error("save failed");
        return outcome;
    }

    struct Call
    {
        ShortcutLink link;
        QByteArray linkPath;
    };
    QList<Call> calls;
    Outcome outcome = Outcome::Saved;
    bool throws = false;
};

TEST_F(ShellLinkTest, StepUsesThePlatformsLinkNameAsPathAndDescription)
{
    // The writer's extension ".lnk" replaces the ".desktop" of the other tests, which shows that
    // file name and description are built from fileExtension() and not from a fixed name.
    RecordingWriter writer;
    placeExecutable(QStringLiteral("bin"));
    runStep();

    ASSERT_EQ(writer.calls.size(), 1);
    EXPECT_EQ(writer.calls[0].link.targetPath, nativePath(executable));
    EXPECT_EQ(writer.calls[0].link.arguments, QStringLiteral("/cfg"));
    EXPECT_EQ(writer.calls[0].link.workingDirectory, nativePath(folder));
    EXPECT_EQ(writer.calls[0].link.description, QStringLiteral("Trovale konfigurieren.lnk"));
    EXPECT_EQ(writer.calls[0].linkPath, nativePath(folder + QStringLiteral("/Trovale konfigurieren.lnk")));
}

struct WorkingDirectoryCase
{
    const char *target;
    const char *workingDirectory;
};

// GoogleTest finds this by its argument type and uses it to show the parameter; a failing case
// then names its target path.
void PrintTo(const WorkingDirectoryCase &targetCase, std::ostream *os)
{
    *os << targetCase.target;
}

class ShellLinkWorkingDirectoryTest : public ShellLinkTest,
                                      public ::testing::WithParamInterface<WorkingDirectoryCase>
{
};

// The folder is the target up to its last slash: "/opt/a b/trovale" gives "/opt/a b". For
// "/trovale" that cut would leave nothing, so the root case expects "/".
TEST_P(ShellLinkWorkingDirectoryTest, WorkingDirectoryIsTheTargetsFolder)
{
    RecordingWriter writer;
    ErzeugeVerknuepfung(GetParam().target, QStringLiteral("/cfg"), "/tmp/x.lnk", QStringLiteral("x.lnk"));
    ASSERT_EQ(writer.calls.size(), 1);
    EXPECT_EQ(writer.calls[0].link.workingDirectory, QByteArray(GetParam().workingDirectory));
}

INSTANTIATE_TEST_SUITE_P(Targets, ShellLinkWorkingDirectoryTest,
                         ::testing::Values(WorkingDirectoryCase{"/opt/trovale/trovale", "/opt/trovale"},
                                           WorkingDirectoryCase{"/opt/a b/trovale", "/opt/a b"},
                                           WorkingDirectoryCase{"/trovale", "/"}));

// One way the writer can end and the answer expected of ErzeugeVerknuepfung(). With throws set the
// outcome is never returned.
struct ResultCase
{
    ShortcutWriter::Outcome outcome;
    bool throws;
    bool expected;
};

void PrintTo(const ResultCase &resultCase, std::ostream *os)
{
    *os << "outcome " << int(resultCase.outcome) << (resultCase.throws ? ", throws" : "");
}

class ShellLinkResultTest : public ShellLinkTest, public ::testing::WithParamInterface<ResultCase>
{
};

// True means the writer was asked to save, not that the save succeeded.
TEST_P(ShellLinkResultTest, AnswersWhetherTheWriterWasAskedAndNeverRaises)
{
    RecordingWriter writer;
    writer.outcome = GetParam().outcome;
    writer.throws = GetParam().throws;
    // Starts as the opposite of the expected answer, so a call that raises and assigns nothing
    // cannot pass the last check by chance.
    bool result = !GetParam().expected;
    EXPECT_NO_THROW(result = ErzeugeVerknuepfung("/opt/trovale", QStringLiteral("/cfg"), "/opt/x.lnk",
                                                 QStringLiteral("x.lnk")));
    EXPECT_EQ(result, GetParam().expected);
}

// Unavailable is the one outcome answered with false. SaveFailed and a thrown exception both give
// true, because the writer was asked in either case.
INSTANTIATE_TEST_SUITE_P(Outcomes, ShellLinkResultTest,
                         ::testing::Values(ResultCase{ShortcutWriter::Outcome::Saved, false, true},
                                           ResultCase{ShortcutWriter::Outcome::SaveFailed, false, true},
                                           ResultCase{ShortcutWriter::Outcome::Unavailable, false, false},
                                           ResultCase{ShortcutWriter::Outcome::Saved, true, true}));

// No recording writer is set here, so the platform's writer really fails on a folder that does not
// exist. The answer is still true, and the folder must not appear.
TEST_F(ShellLinkTest, FailedSaveOfThePlatformWriterStillAnswersTrue)
{
    const QString missing = root.path() + QStringLiteral("/fehlt");
    EXPECT_TRUE(ErzeugeVerknuepfung(nativePath(missing + QStringLiteral("/trovale")), QStringLiteral("/cfg"),
                                    nativePath(missing + u'/' + LinkName), LinkName));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(ShellLinkTest, ThrowingWriterDoesNotStopTheStep)
{
    RecordingWriter writer;
    writer.throws = true;
    placeExecutable(QStringLiteral("bin"));
    runStep();
    // Exactly one call: the exception is swallowed and the save is not tried again.
    EXPECT_EQ(writer.calls.size(), 1);
}

} // namespace
