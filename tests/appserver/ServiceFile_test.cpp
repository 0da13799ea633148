/*
 * Checks the D-Bus service file through which the bus starts a server: how Exec arguments are
 * quoted, where the file lies, how it is installed and removed, and how the program is read back
 * from it. The ServiceFileTest fixture points XDG_DATA_HOME at a temporary folder, so installing
 * and removing work there. Ownership decides what may happen to an existing file: a program
 * replaces or removes it only if the Exec line names that same program, whatever its folder, and
 * otherwise an AppError leaves the file as it was.
 */
#include "ServiceFile.h"
#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct QuoteCase
{
    const char *in;
    // The expected result is in bytes, as the file holds them; a non-ASCII character is written as
    // UTF-8.
    QByteArray out;
};

class QuoteExecArgument : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P(QuoteExecArgument, KeepsTheArgumentWhole)
{
    EXPECT_EQ(quoteExecArgument(QString::fromUtf8(GetParam().in)), GetParam().out);
}

// The bus first resolves backslash pairs in the value and then splits it into words like a shell.
// So /it's is written as '/it'\\''s', becomes '/it'\''s' after the first step and /it's after the
// second. Inside single quotes $, backtick and % need no escape. An empty argument must give '' or
// the word would vanish.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteExecArgument,
                         ::testing::Values(QuoteCase{"/usr/bin/x", "'/usr/bin/x'"},
                                           QuoteCase{"/a b/c", "'/a b/c'"},
                                           QuoteCase{"/it's", "'/it'\\\\''s'"},
                                           QuoteCase{"/$HOME/\"x\"\\y`z`%f", "'/$HOME/\"x\"\\\\y`z`%f'"},
                                           QuoteCase{"/\xc3\xa4", "'/\xc3\xa4'"}, QuoteCase{"", "''"}));

// The file is read line by line, so a break inside an argument would end the Exec entry early.
TEST(QuoteExecArgument, RefusesLineBreaks)
{
    EXPECT_THROW(quoteExecArgument(QStringLiteral("/a\nb")), AppError);
    EXPECT_THROW(quoteExecArgument(QStringLiteral("/a\rb")), AppError);
}

class ServiceFileTest : public ::testing::Test
{
protected:
    // Must run before the first serviceFilePath call of a test, since the path follows the
    // variable.
    void SetUp() override
    {
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    QTemporaryDir dir;
    QByteArray saved;
};

TEST_F(ServiceFileTest, LiesInTheUsersServiceFolder)
{
    EXPECT_EQ(serviceFilePath(), dir.path() + QStringLiteral("/dbus-1/services/Tessaro.App.service"));
}

TEST_F(ServiceFileTest, InstallWritesNameAndExecAndUninstallRemovesIt)
{
    // The space and the apostrophe make both paths need quotes, while serve and --store are
    // written bare.
    installServiceFile(QStringLiteral("/opt/t s/tessaro-standin"),
                       {QStringLiteral("serve"), QStringLiteral("--store"), QStringLiteral("/var/st'ore")});

    QFile file(serviceFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[D-BUS Service]\n"
                              "Name=Tessaro.App\n"
                              "Exec='/opt/t s/tessaro-standin' serve --store '/var/st'\\\\''ore'\n");
    // True means that a file was removed; the second call finds none and returns false instead of
    // throwing.
    EXPECT_TRUE(uninstallServiceFile(QStringLiteral("/opt/t s/tessaro-standin")));
    EXPECT_FALSE(QFile::exists(serviceFilePath()));
    EXPECT_FALSE(uninstallServiceFile(QStringLiteral("/opt/t s/tessaro-standin")));
}

// Gives an empty array when the file cannot be opened, so a missing file reads like an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ServiceFileTest, InstallReplacesTheProgramsOwnFileFromAnyFolder)
{
    // Both paths end in tessaro-nntp, so the second install counts as the same program and
    // overwrites the first.
    installServiceFile(QStringLiteral("/old/build/tessaro-nntp"), {QStringLiteral("serve")});
    installServiceFile(QStringLiteral("/new/build/tessaro-nntp"), {QStringLiteral("serve")});
    EXPECT_EQ(serviceFileProgram(readFile(serviceFilePath())), QStringLiteral("/new/build/tessaro-nntp"));
}

// The refusal names the command that removes the other file: the other
// server's uninstall-service, or rm when that program is gone.
TEST_F(ServiceFileTest, InstallLeavesAnotherServersFileAndNamesTheRemoval)
{
    // The other program has to exist as an executable for the message to suggest its own command.
    // The second case names a path under /opt that the test does not create, so there the advice
    // is rm.
    const QString installed = dir.path() + QStringLiteral("/bin/tessaro-standin");
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/bin")));
    QFile program(installed);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program.close();
    const struct
    {
        QString other;
        QString removal;
    } cases[] = {{installed, QStringLiteral("tessaro-standin uninstall-service")},
                 {QStringLiteral("/opt/tessaro-standin"), QStringLiteral("rm ") + serviceFilePath()}};
    for (const auto &c : cases) {
        // Each round starts without a file, so the install of c.other cannot depend on the round
        // before.
        QFile::remove(serviceFilePath());
        installServiceFile(c.other, {QStringLiteral("serve")});
        const QByteArray before = readFile(serviceFilePath());
        try {
            installServiceFile(QStringLiteral("/opt/tessaro-nntp"), {QStringLiteral("serve")});
            // Unlike FAIL, this does not leave the test, so the remaining case still runs.
            ADD_FAILURE() << "replaced another server's file";
        } catch (const AppError &error) {
            EXPECT_EQ(error.text(), QStringLiteral("Die Dienstdatei %1 startet ein anderes Programm (%2); "
                                                   "sie wird nicht ersetzt. Entfernen Sie sie mit „%3“, "
                                                   "wenn es nicht mehr gebraucht wird")
                                        .arg(serviceFilePath(), c.other, c.removal));
        }
        EXPECT_EQ(readFile(serviceFilePath()), before);
    }
}

TEST_F(ServiceFileTest, UninstallLeavesAnotherServersFile)
{
    installServiceFile(QStringLiteral("/opt/tessaro-nntp"), {QStringLiteral("serve")});

    try {
        uninstallServiceFile(QStringLiteral("/opt/tessaro-standin"));
        FAIL() << "removed another server's file";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("(/opt/tessaro-nntp); sie wird nicht entfernt")))
            << qPrintable(error.text());
    }
    EXPECT_TRUE(QFile::exists(serviceFilePath()));
}

// Without an Exec line no program can be recognised as the owner, so even the matching service
// name does not permit removal.
TEST_F(ServiceFileTest, AFileWithoutExecIsNobodysOwn)
{
    // No install has run, so the folder has to be made by hand.
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/dbus-1/services")));
    QFile file(serviceFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[D-BUS Service]\nName=Tessaro.App\n");
    file.close();

    EXPECT_THROW(uninstallServiceFile(QStringLiteral("/opt/tessaro-nntp")), AppError);
    EXPECT_TRUE(QFile::exists(serviceFilePath()));
}

struct ProgramCase
{
    // Also serves as the suffix of the test name, where GoogleTest accepts only letters, digits
    // and underscores.
    const char *name;
    QByteArray text;
    const char *program;
};

std::ostream &operator<<(std::ostream &os, const ProgramCase &c)
{
    return os << c.name;
}

class ServiceFileProgram : public ::testing::TestWithParam<ProgramCase>
{
};

TEST_P(ServiceFileProgram, IsTheFirstWordAsTheBusReadsIt)
{
    EXPECT_EQ(serviceFileProgram(GetParam().text), QString::fromUtf8(GetParam().program));
}

// The row named written is a round trip: serviceFileText quotes a path with $, a backslash and a
// space, and reading must give back the same path. A text without Exec gives an empty program.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceFileProgram,
    ::testing::Values(
        ProgramCase{"plain", "[D-BUS Service]\nName=Tessaro.App\nExec=/usr/bin/x serve\n", "/usr/bin/x"},
        ProgramCase{"quoted", "Exec='/a b/x' serve\n", "/a b/x"},
        ProgramCase{"quoteInside", "Exec='/it'\\\\''s/x' serve\n", "/it's/x"},
        ProgramCase{"doubleQuoted", "Exec=\"/a b/x\" serve", "/a b/x"},
        ProgramCase{"written", serviceFileText(QStringLiteral("/$x/\\y z/t"), {QStringLiteral("serve")}), "/$x/\\y z/t"},
        ProgramCase{"none", "[D-BUS Service]\nName=Tessaro.App\n", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The XDG rules demand an absolute path, so a relative value falls back to .local/share in the
// home folder.
TEST(XdgDataHome, RelativeValueIsIgnored)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "relative/dir");
    const QString path = serviceFilePath();
    // Restored before the check, so a failure cannot leave the changed value to later tests.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/.local/share/dbus-1/services/Tessaro.App.service"))) << qPrintable(path);
}
} // namespace
