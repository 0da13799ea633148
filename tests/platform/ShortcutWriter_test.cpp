/*
 * Checks the desktop entries that the platform's shortcut writer produces by saving links below a
 * temporary folder and reading them back. Entries are parsed by the support reader, started
 * through a launcher and, where the tool is installed, passed to desktop-file-validate. The base
 * fixture builds and saves links; one derived fixture runs a table of awkward folder names,
 * another uses a folder whose name is not UTF-8. The remaining tests cover file mode, replacement,
 * escaping and saves that must fail. Paths reach the writer as bytes, because a file name need not
 * be valid text.
 */
#include "platform/ShortcutWriter.h"

#include "platform/NativePath.h"
#include "support/DesktopEntryReader.h"
#include "support/Unprivileged.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUtf8StringView>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LinkName = QStringLiteral("Trovale konfigurieren.desktop");

class ShortcutWriterTest : public ::testing::Test
{
protected:
    // Creates missing parents too, which two-level names such as "Meine Programme/Trovale 1.3"
    // need. A failure is recorded without ending the test, since ASSERT cannot be used in a
    // function that returns a value.
    QString makeFolder(const QString &name)
    {
        const QString folder = root.path() + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
        return folder;
    }

    // The working directory is the part before the last slash: "/x/bin/trovale" gives "/x/bin".
    // The executable must therefore contain a slash. LinkName serves as the description, which
    // ends up as the entry's Comment.
    static ShortcutLink linkFor(const QByteArray &executable, const QString &arguments = QStringLiteral("/cfg"))
    {
        const QByteArray folder = executable.left(executable.lastIndexOf('/'));
        return {executable, arguments, folder, LinkName};
    }

    static ShortcutLink linkFor(const QString &executable, const QString &arguments = QStringLiteral("/cfg"))
    {
        return linkFor(nativePath(executable), arguments);
    }

    static ShortcutWriter::Outcome save(const ShortcutLink &link, const QString &linkPath)
    {
        return platformShortcutWriter().save(link, nativePath(linkPath));
    }

    static mode_t modeOf(const QString &path)
    {
        // Zeroed, so a failed stat yields mode 0 instead of leftover memory.
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Drops the file type but keeps the set-uid, set-gid and sticky bits, so a comparison with
        // 0755 also shows that none of those is set.
        return info.st_mode & 07777;
    }

    // Removes the folder and its contents when the fixture is destroyed, so each test starts with
    // an empty one.
    QTemporaryDir root;
};

struct FolderCase
{
    const char *label;
    const char *folder;     // UTF-8
    const char *executable; // UTF-8
};

void PrintTo(const FolderCase &folderCase, std::ostream *os)
{
    *os << folderCase.label;
}

// The names hold characters that mean something on the way from entry to program: backslashes and
// control characters in entry strings, quotes and dollars in Exec, % as a field code, and shell
// syntax. If the first quote in injectedArgument ended the quoted path, the command would fall
// apart into three words, with /cfg in the middle.
const FolderCase folderCases[] = {
    {"plain", "trovale", "trovale"},
    {"blanks", "Meine Programme/Trovale 1.3", "trovale"},
    {"doubleQuote", "sag \"hallo\"", "trovale"},
    {"singleQuote", "O'Brien", "trovale"},
    {"percent", "100%/%f %u %%", "trovale"},
    {"percentAndEquals", "a=50%", "trovale"},
    {"dollar", "$HOME/${PATH}", "trovale"},
    {"backtick", "`touch pwned`", "trovale"},
    {"backslashes", "a\\b\\\\c\\", "trovale"},
    {"umlauts", "Übersicht für Jürgen ß", "trovale"},
    {"shellSyntax", "a;b&c|d<e>f~g*h?i#j(k)l", "trovale"},
    {"equalsSign", "a=b", "trovale"},
    {"injectedArgument", "x\" /cfg \"y", "trovale"},
    {"injectedEscape", "x\\\" --evil \\\"y", "trovale"},
    {"blanksAtEnds", " vorn und hinten ", "trovale"},
    {"executableWithReserved", "bin", "tro vale$%\""},
    {"tab", "mit\tTab", "trovale"},
    {"newline", "zwei\nZeilen", "trovale"},
    {"carriageReturn", "wagen\rruecklauf", "trovale"},
};

class ShortcutWriterFolderTest : public ShortcutWriterTest,
                                 public ::testing::WithParamInterface<FolderCase>
{
protected:
    // Every test of this fixture starts with a freshly saved entry; if saving fails, the test body
    // does not run. The program need not exist for this: only the launcher test creates it.
    void SetUp() override
    {
        folder = makeFolder(QString::fromUtf8(GetParam().folder));
        executable = folder + u'/' + QString::fromUtf8(GetParam().executable);
        linkPath = folder + u'/' + LinkName;
        ASSERT_EQ(save(linkFor(executable), linkPath), ShortcutWriter::Outcome::Saved);
    }

    QString folder;
    QString executable;
    QString linkPath;
};

// A program whose path holds "%" is started through sh, since launchers
// look for the program before they expand "%%".
TEST_P(ShortcutWriterFolderTest, ExecStartsExactlyTheExecutableWithCfg)
{
    const DesktopEntry entry = readDesktopEntryFile(linkPath);
    ASSERT_TRUE(entry.problem.isEmpty()) << entry.problem.toStdString();
    // A second Exec key would leave it to the reader which command counts.
    ASSERT_EQ(entry.count(QStringLiteral("Exec")), 1);
    const ExecLine exec = splitExec(entry.value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec.problem.isEmpty()) << exec.problem.toStdString();
    // The shell puts the first word after the script into $0 and the rest into "$@", so the path
    // is passed as data and never parsed as shell code.
    const QStringList throughShell = {QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("exec \"$0\" \"$@\"")};
    // For the folder "a=50%" the command has five words: sh, -c, the script, the path and /cfg.
    // Without a % in the path it has just the last two.
    EXPECT_EQ(exec.argv, (executable.contains(u'%') ? throughShell : QStringList())
                             + QStringList({executable, QStringLiteral("/cfg")}));
}

// What a desktop really starts: GLib's launcher loads the entry and runs
// it. The executable is a script that writes down its folder and its
// arguments, each ended by a NUL byte.
TEST_P(ShortcutWriterFolderTest, LauncherStartsTheExecutableWithCfgInItsFolder)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    ASSERT_FALSE(gio.isEmpty()) << "gio is missing (Debian package libglib2.0-bin)";
    const QString report = root.path() + QStringLiteral("/gestartet");
    QFile script(executable);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a .neu file and renames it, so the report appears only once it is
    // complete. NUL bytes end the fields because folder names here may contain newlines. The
    // report path stands in single quotes and so must not contain one itself.
    script.write("#!/bin/sh\nprintf '%s\\0' \"$(pwd -P)\" \"$0\" \"$@\" > '" + QFile::encodeName(report)
                 + ".neu' && mv '" + QFile::encodeName(report) + ".neu' '" + QFile::encodeName(report) + "'\n");
    // Closing writes out the buffered text and lets the system run the file, which it can refuse
    // while the file is open for writing.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QProcess launch;
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(gio, {QStringLiteral("launch"), linkPath});
    ASSERT_TRUE(launch.waitForFinished(60000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAll().toStdString();

    // The launcher does not wait for what it started.
    QDeadlineTimer deadline(60000);
    // The report's existence is the signal to go on, checked every 20 ms for up to a minute.
    while (!QFileInfo::exists(report) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile written(report);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the executable did not run";
    QList<QByteArray> fields = written.readAll().split('\0');
    // Three fields, each ended by NUL, split into four pieces; the last is empty and is taken off
    // here. Anything else in it means a report that was cut off.
    ASSERT_EQ(fields.takeLast(), QByteArray());
    QStringList started;
    for (const QByteArray &field : fields)
        started.append(QString::fromUtf8(field));
    // pwd -P prints the path with symbolic links resolved, so the folder is resolved the same way.
    // The program's own path must arrive exactly as it was given.
    EXPECT_EQ(started, QStringList({QFileInfo(folder).canonicalFilePath(), executable, QStringLiteral("/cfg")}));
}

TEST_P(ShortcutWriterFolderTest, EntryNamesFolderTypeNameAndComment)
{
    const DesktopEntry entry = readDesktopEntryFile(linkPath);
    ASSERT_TRUE(entry.problem.isEmpty()) << entry.problem.toStdString();
    EXPECT_EQ(entry.groups, QStringList({QStringLiteral("Desktop Entry")}));
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Trovale konfigurieren"));
    EXPECT_EQ(entry.value(QStringLiteral("Path")), folder);
    EXPECT_EQ(entry.value(QStringLiteral("Comment")), LinkName);
    // Type, Name, Path, Comment and Exec, and no further key.
    EXPECT_EQ(entry.entries.size(), 5);
}

TEST_P(ShortcutWriterFolderTest, FileIsExecutableForAllReadableForAll)
{
    EXPECT_EQ(modeOf(linkPath), 0755u);
}

TEST_P(ShortcutWriterFolderTest, PassesDesktopFileValidate)
{
    // Holds no value when the tool is missing, so it must be tested before use.
    const auto result = runDesktopFileValidate(linkPath);
    if (!result)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(result->exitCode, 0) << result->output.toStdString();
    // A warning can come with exit code 0, so any output at all counts as a failure.
    EXPECT_EQ(result->output, QString()) << result->output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folders, ShortcutWriterFolderTest, ::testing::ValuesIn(folderCases),
                         [](const auto &info) { return std::string(info.param.label); });

struct ArgumentsCase
{
    const char *label;
    const char *arguments;
    // The words that must follow the program in the command; an empty list means the program
    // stands alone.
    QStringList expectedAfterProgram;
};

void PrintTo(const ArgumentsCase &argumentsCase, std::ostream *os)
{
    *os << argumentsCase.label;
}

class ShortcutWriterArgumentsTest : public ShortcutWriterTest,
                                    public ::testing::WithParamInterface<ArgumentsCase>
{
};

// The argument text stays one argument whatever it holds.
TEST_P(ShortcutWriterArgumentsTest, ArgumentTextBecomesAtMostOneArgument)
{
    const QString folder = makeFolder(QStringLiteral("bin"));
    const QString executable = folder + QStringLiteral("/trovale");
    const QString linkPath = folder + u'/' + LinkName;
    ASSERT_EQ(save(linkFor(executable, QString::fromUtf8(GetParam().arguments)), linkPath),
              ShortcutWriter::Outcome::Saved);

    const ExecLine exec = splitExec(readDesktopEntryFile(linkPath).value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec.problem.isEmpty()) << exec.problem.toStdString();
    EXPECT_EQ(exec.argv, QStringList({executable}) + GetParam().expectedAfterProgram);
}

// Empty text must add no argument at all, rather than an empty one. A % in the argument is
// expected back as plain "%u" without the detour through sh, which the tests expect only for a %
// in the program's path.
const ArgumentsCase argumentsCases[] = {
    {"cfg", "/cfg", {QStringLiteral("/cfg")}},
    {"none", "", {}},
    {"blank", "a b", {QStringLiteral("a b")}},
    {"fieldCode", "%u", {QStringLiteral("%u")}},
};

INSTANTIATE_TEST_SUITE_P(Arguments, ShortcutWriterArgumentsTest, ::testing::ValuesIn(argumentsCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ShortcutWriterTest, ModeIs0755WhateverTheUmask)
{
    const QString folder = makeFolder(QStringLiteral("bin"));
    // Under this mask a file created with 0755 would end up as 0700, so the writer has to set the
    // mode explicitly.
    const mode_t previous = ::umask(077);
    // The outcome is only stored here, because the mask applies to the whole process and must be
    // put back before an assertion can leave the test.
    const auto outcome = save(linkFor(folder + QStringLiteral("/trovale")), folder + u'/' + LinkName);
    ::umask(previous);
    ASSERT_EQ(outcome, ShortcutWriter::Outcome::Saved);
    EXPECT_EQ(modeOf(folder + u'/' + LinkName), 0755u);
}

TEST_F(ShortcutWriterTest, ReplacesAnOlderFileWholeAndLeavesNoTemporaryFile)
{
    const QString folder = makeFolder(QStringLiteral("bin"));
    const QString linkPath = folder + u'/' + LinkName;
    QFile old(linkPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Far longer than the new entry, so overwriting without truncating would leave a tail of x
    // behind.
    old.write(QByteArray(20000, 'x'));
    old.close();

    ASSERT_EQ(save(linkFor(folder + QStringLiteral("/trovale")), linkPath), ShortcutWriter::Outcome::Saved);

    QFile written(linkPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("[Desktop Entry]\n"));
    EXPECT_FALSE(bytes.contains(QByteArrayLiteral("xxx")));
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({LinkName}));
}

TEST_F(ShortcutWriterTest, DescriptionAndFolderRoundTripThroughEscapes)
{
    const QString folder = makeFolder(QStringLiteral("bin"));
    const QString linkPath = folder + u'/' + LinkName;
    // Holds a real tab and newline, blanks at both ends, and backslashes followed by letters.
    // Unless the writer escapes the backslash, the \s near the end would come back as a blank.
    const QString description = QStringLiteral(" a\\b\tc\nd\\s ");
    ShortcutLink link = linkFor(folder + QStringLiteral("/trovale"));
    link.description = description;
    // A backslash followed by n, not a newline, and it must come back as those two characters. The
    // folder does not exist, so the save must not depend on it.
    link.workingDirectory = " \\n\\ ";
    ASSERT_EQ(save(link, linkPath), ShortcutWriter::Outcome::Saved);

    const DesktopEntry entry = readDesktopEntryFile(linkPath);
    ASSERT_TRUE(entry.problem.isEmpty()) << entry.problem.toStdString();
    EXPECT_EQ(entry.value(QStringLiteral("Comment")), description);
    EXPECT_EQ(entry.value(QStringLiteral("Path")), QString::fromUtf8(link.workingDirectory));
}

TEST_F(ShortcutWriterTest, NameIsTheLinkFileNameWithoutExtension)
{
    const QString folder = makeFolder(QStringLiteral("bin"));
    // Differs from the description, which linkFor sets to LinkName, so the test shows which of the
    // two the Name comes from.
    const QString linkPath = folder + QStringLiteral("/Andere Verknüpfung.desktop");
    ASSERT_EQ(save(linkFor(folder + QStringLiteral("/trovale")), linkPath), ShortcutWriter::Outcome::Saved);
    EXPECT_EQ(readDesktopEntryFile(linkPath).value(QStringLiteral("Name")),
              QStringLiteral("Andere Verknüpfung"));
}

TEST_F(ShortcutWriterTest, MissingFolderFailsAndCreatesNothing)
{
    const QString folder = root.path() + QStringLiteral("/fehlt");
    EXPECT_EQ(save(linkFor(folder + QStringLiteral("/trovale")), folder + u'/' + LinkName),
              ShortcutWriter::Outcome::SaveFailed);
    // The writer must not create the missing folder on its own.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ShortcutWriterTest, FolderAtLinkPathFailsAndStaysAnEmptyFolder)
{
    const QString folder = makeFolder(QStringLiteral("bin"));
    // Puts a folder where the link file should go, so the new file cannot take that name.
    const QString linkPath = makeFolder(QStringLiteral("bin/") + LinkName);
    EXPECT_EQ(save(linkFor(folder + QStringLiteral("/trovale")), linkPath),
              ShortcutWriter::Outcome::SaveFailed);
    EXPECT_TRUE(QFileInfo(linkPath).isDir());
    EXPECT_TRUE(QDir(linkPath).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Only the folder itself may be left; a temporary file from the failed save would show up
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({LinkName}));
}

TEST_F(ShortcutWriterTest, ReadOnlyFolderFailsAndCreatesNothing)
{
    const QString folder = makeFolder(QStringLiteral("bin"));
    // Permission bits do not stop root, so the save has to run without privileges, and that user
    // needs access to the tree.
    handToUnprivileged(root.path());
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The result comes back as bytes, so the outcome travels as the decimal text of its enum
    // value.
    const QByteArray outcome = runUnprivileged([folder] {
        return QByteArray::number(int(save(linkFor(folder + QStringLiteral("/trovale")), folder + u'/' + LinkName)));
    });
    // Listed before any assertion, so that the permissions below are restored whatever the result.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Without write permission the temporary folder could not be cleared at the end.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(outcome, QByteArray::number(int(ShortcutWriter::Outcome::SaveFailed)));
    EXPECT_TRUE(entries.isEmpty());
}

// A folder whose name is no UTF-8 cannot stand in the entry, which is
// UTF-8 text; the entry starts the program through the shell, which builds
// the path from its bytes. The test starts the entry's command as a
// launcher does, with a stand-in program that tells where it runs.
class ShortcutWriterBytesTest : public ShortcutWriterTest
{
protected:
    void SetUp() override
    {
        // E9 before a blank and FF are not valid UTF-8. The quotes, dollar, percent and newline
        // add characters that are special to the shell, to Exec or to the entry's lines.
        folder = nativePath(root.path()) + "/caf\xE9 \xFF'$\"%x\n";
        executable = folder + "/trovale\xE9";
        linkPath = folder + '/' + nativePath(LinkName);
        // Made by system call, as a QString cannot carry these bytes through unchanged.
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        // Lies outside the odd folder, under a name that QTemporaryDir can remove.
        const QByteArray report = nativePath(root.filePath(QStringLiteral("gestartet")));
        // Prints its folder, its own path and its arguments, one after another with a newline
        // behind each.
        writeBytes(executable, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\" \"$@\"; } > '" + report + "'\n");
        // writeBytes creates files without execute permission, so it is added here.
        ASSERT_EQ(::chmod(executable.constData(), 0755), 0);
        ASSERT_EQ(platformShortcutWriter().save(linkFor(executable), linkPath), ShortcutWriter::Outcome::Saved);
    }

    // QTemporaryDir cannot remove what it cannot name.
    void TearDown() override
    {
        ::unlink(linkPath.constData());
        ::unlink(executable.constData());
        ::rmdir(folder.constData());
    }

    static void writeBytes(const QByteArray &file, const QByteArray &bytes)
    {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }

    // Gives back an empty array if the file cannot be opened, so a missing report shows up as a
    // failed comparison.
    static QByteArray readBytes(const QByteArray &file)
    {
        QByteArray bytes;
        const int fd = ::open(file.constData(), O_RDONLY);
        char buffer[4096];
        // The descriptor is tested before each read; reading ends at the end of the file or on an
        // error.
        for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, got);
        if (fd >= 0)
            ::close(fd);
        return bytes;
    }

    QByteArray folder;
    QByteArray executable;
    QByteArray linkPath;
};

TEST_F(ShortcutWriterBytesTest, EntryIsUtf8AndStartsTheProgramInItsFolder)
{
    const QByteArray text = readBytes(linkPath);
    // The entry must be valid text even though the folder's name is not.
    ASSERT_TRUE(QUtf8StringView(text).isValidUtf8()) << text.toStdString();
    const DesktopEntry entry = readDesktopEntry(text);
    ASSERT_TRUE(entry.problem.isEmpty()) << entry.problem.toStdString();
    // The folder cannot be written as a value, so no Path key may appear and the command itself
    // has to change the folder.
    EXPECT_EQ(entry.count(QStringLiteral("Path")), 0);
    const ExecLine exec = splitExec(entry.value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec.problem.isEmpty()) << exec.problem.toStdString();
    // Guards the call of first() below, which needs a list that is not empty.
    ASSERT_GE(exec.argv.size(), 1);

    QProcess launcher;
    // Starts somewhere else on purpose: if the command did not change folder, the report would
    // begin with "/".
    launcher.setWorkingDirectory(QDir::rootPath());
    launcher.start(exec.argv.first(), exec.argv.mid(1));
    ASSERT_TRUE(launcher.waitForFinished());
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    // Compared as bytes, since decoding would lose the very bytes this test is about.
    EXPECT_EQ(readBytes(nativePath(root.filePath(QStringLiteral("gestartet")))),
              folder + '\n' + executable + "\n/cfg\n");
}

TEST_F(ShortcutWriterBytesTest, PassesDesktopFileValidate)
{
    // The validator helper takes a QString, which cannot name the original, so it gets a copy
    // under a plain name.
    const QString copy = root.filePath(LinkName);
    writeBytes(nativePath(copy), readBytes(linkPath));
    const auto result = runDesktopFileValidate(copy);
    if (!result)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(result->exitCode, 0) << result->output.toStdString();
    EXPECT_EQ(result->output, QString()) << result->output.toStdString();
}

TEST_F(ShortcutWriterTest, LinkFilesEndInDesktop)
{
    EXPECT_EQ(platformShortcutWriter().fileExtension(), QStringLiteral(".desktop"));
}

} // namespace
