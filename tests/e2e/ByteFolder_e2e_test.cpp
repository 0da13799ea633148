#include "E2eTest.h"

#include "platform/NativePath.h"
#include "support/DesktopEntryReader.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A folder named in Latin-1 on a UTF-8 system ("café"), with a byte that
// is no text in any case: the names of the INI file and the shortcut are
// these bytes, not a decoded form of them.
const QByteArray FolderName = "caf\xE9\xFF";

QByteArray readBytes(const QByteArray &file)
{
    QByteArray bytes;
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

bool writeBytes(const QByteArray &file, const QByteArray &bytes, mode_t mode)
{
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

class ByteFolder : public E2eTest
{
protected:
    // trovale and its INI file in the folder; the harness starts programs
    // by text paths, so it reaches the folder through a link "app", which
    // the system resolves: the program sees the folder's own bytes.
    void installInByteFolder(const QByteArray &ini)
    {
        folder = nativePath(path(QStringLiteral("app"))).chopped(3) + FolderName;
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        QFile program(buildBinDir() + QStringLiteral("/trovale"));
        ASSERT_TRUE(program.open(QIODevice::ReadOnly));
        ASSERT_TRUE(writeBytes(folder + "/trovale", program.readAll(), 0755));
        ASSERT_TRUE(writeBytes(iniPath(), ini, 0644));
        ASSERT_EQ(::symlink(folder.constData(), nativePath(path(QStringLiteral("app"))).constData()), 0);
    }

    // The harness's temporary folder cannot remove what it cannot name;
    // a failed test keeps it for a look.
    void TearDown() override
    {
        if (!folder.isEmpty() && !HasFailure())
            removeFolder(folder);
        E2eTest::TearDown();
    }

    static void removeFolder(const QByteArray &path)
    {
        if (DIR *dir = ::opendir(path.constData())) {
            while (const struct dirent *entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    ::unlink((path + '/' + name).constData());
            }
            ::closedir(dir);
        }
        ::rmdir(path.constData());
    }

    QByteArray iniPath() const { return folder + "/trovale.ini"; }
    QByteArray linkPath() const { return folder + "/Trovale konfigurieren.desktop"; }

    ProcessResult runInByteFolder(const QStringList &arguments = {})
    {
        ProcessOptions options = optionsFor(trovaleEnvironment(), DefaultTimeoutMs);
        options.workingDirectory = path(QStringLiteral("app"));
        return runProcess(path(QStringLiteral("app/trovale")), arguments, options);
    }

    QByteArray folder;
};

TEST_F(ByteFolder, ConfiguredInstallationCopiesKeepsItsMarksAndWritesItsShortcut)
{
    createGroup("de.test");
    for (int n = 1; n <= 3; ++n)
        post("de.test", "Subject: " + QByteArray::number(n) + "\n\nText\n");
    createGroup("intern.ziel");
    startStandin();
    installInByteFolder("[Settings]\nintern.ziel=de.test\n");

    const ProcessResult result = runInByteFolder();
    EXPECT_TRUE(result.ok()) << result.describe().toStdString();
    EXPECT_EQ(store().group("intern.ziel").count, 3);
    EXPECT_EQ(readBytes(iniPath()), "[Settings]\nintern.ziel=de.test\n[Groups]\nintern.ziel/de.test=3\n");
    EXPECT_TRUE(entryExists(linkPath()));

    const ProcessResult again = runInByteFolder();
    EXPECT_TRUE(again.ok()) << again.describe().toStdString();
    EXPECT_EQ(store().group("intern.ziel").count, 3);
}

// The shortcut's entry is UTF-8 text; started as a launcher starts it, it
// runs this trovale with "/cfg", which here, without a display, says so.
TEST_F(ByteFolder, ShortcutStartsConfigureModeOfThisProgram)
{
    startStandin();
    installInByteFolder("[Settings]\nintern.ziel=de.test\n");
    ASSERT_EQ(runInByteFolder({QStringLiteral("/cfg")}).exitCode, 1);

    const QByteArray text = readBytes(linkPath());
    ASSERT_TRUE(QUtf8StringView(text).isValidUtf8()) << text.toStdString();
    const DesktopEntry entry = readDesktopEntry(text);
    ASSERT_TRUE(entry.problem.isEmpty()) << entry.problem.toStdString();
    const ExecLine exec = splitExec(entry.value(QStringLiteral("Exec")));
    ASSERT_TRUE(exec.problem.isEmpty()) << exec.problem.toStdString();
    ASSERT_FALSE(exec.argv.isEmpty());

    ProcessOptions options = optionsFor(trovaleEnvironment(), DefaultTimeoutMs);
    options.workingDirectory = path(QStringLiteral("home"));
    const ProcessResult started = runProcess(exec.argv.first(), exec.argv.mid(1), options);
    EXPECT_EQ(started.exitCode, 1) << started.describe().toStdString();
    EXPECT_TRUE(started.err.contains("Der Konfigurationsmodus braucht eine grafische Anzeige"))
        << started.describe().toStdString();
}

// A mark that cannot be stored names the file by its bytes: those that are
// no text escaped, never as replacement characters, which would hide them.
TEST_F(ByteFolder, WriteErrorNamesTheFolderAsWellAsItCan)
{
    createGroup("de.test");
    post("de.test", "Subject: 1\n\nText\n");
    createGroup("intern.ziel");
    startStandin();
    const QByteArray ini = "[Settings]\nintern.ziel=de.test\n";
    installInByteFolder(ini);
    ASSERT_EQ(::chmod(iniPath().constData(), 0444), 0);

    const ProcessResult result = runInByteFolder();
    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    const QByteArray shown = folder.chopped(FolderName.size()) + "caf\\xE9\\xFF/trovale.ini";
    EXPECT_TRUE(result.err.contains("Kann nicht nach " + shown + " schreiben")) << result.err.toStdString();
    EXPECT_EQ(store().group("intern.ziel").count, 0);
    EXPECT_EQ(readBytes(iniPath()), ini);
}
} // namespace
