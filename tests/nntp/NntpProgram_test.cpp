/*
 * Checks the news bridge program at two levels. The first tests call its option parsing and help
 * text directly in the test process. The fixture's tests start the built binary through runProcess
 * and judge it by exit code, error output and the files it leaves behind. Its tests share one
 * pattern: write a configuration or a service file under a temporary home, run one or more
 * commands there, then read the D-Bus service file or check that it is absent.
 */
#include "NntpProgram.h"

#include "ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
TEST(NntpOptions, ConfigInBothForms)
{
    // The argument list begins with the program's name, as argv does, so options and command are
    // looked for after it.
    const QString app = QStringLiteral("tessaro-nntp");
    EXPECT_EQ(configPath(parseCommandLine({app, QStringLiteral("--config"), QStringLiteral("/a/b.conf"),
                                           QStringLiteral("serve")},
                                          nntpOptions())),
              QStringLiteral("/a/b.conf"));
    // Here the option follows the command and carries its value after an equals sign; the command
    // must still come out as plain "serve".
    const CommandLine joined = parseCommandLine({app, QStringLiteral("serve"), QStringLiteral("--config=/c.conf")},
                                                nntpOptions());
    EXPECT_EQ(configPath(joined), QStringLiteral("/c.conf"));
    EXPECT_EQ(joined.command, QStringLiteral("serve"));
}

TEST(NntpHelpText, NamesCommandsAndKeysInGerman)
{
    const QString help = QString::fromLocal8Bit(nntpHelpText());
    for (const char *word : {"Aufruf: tessaro-nntp", "serve", "install-service", "uninstall-service", "list",
                             "host =", "port =", "user =", "password-file =", "password =", "store ="})
        EXPECT_TRUE(help.contains(QString::fromLatin1(word))) << word;
}

// The program itself, with its service commands, in a home of its own.
class NntpProgram : public ::testing::Test
{
protected:
    // Starts the binary from the directory in TROVALE_BUILD_BIN, which has to be set for these
    // tests. HOME and both XDG directories point into the temporary home, so installing or
    // removing a service leaves the real user's files alone. The default limit is one minute.
    ProcessResult run(const QStringList &arguments, int timeoutMs = 60'000)
    {
        ProcessOptions options;
        options.timeoutMs = timeoutMs;
        options.environment.insert(QStringLiteral("HOME"), home.path());
        options.environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        return runProcess(qEnvironmentVariable("TROVALE_BUILD_BIN") + QStringLiteral("/tessaro-nntp"), arguments,
                          options);
    }

    // Has to match the XDG_DATA_HOME that run() passes on: D-Bus session services live in
    // dbus-1/services below that directory.
    QString serviceFile() const { return home.filePath(QStringLiteral("data/dbus-1/services/Tessaro.App.service")); }

    // A file that cannot be opened reads as empty, so a test that only looks for missing text
    // needs a second check that the file has content.
    QByteArray read(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The assertions end only this helper, not the calling test; the test is marked as failed but
    // runs on.
    void write(const QString &path, const QByteArray &text, QFile::Permissions permissions)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    QTemporaryDir home;
};

TEST_F(NntpProgram, ServiceFilePassesTheConfigPathOnly)
{
    // The directory name contains a space, so the path survives in the Exec line only if it is
    // quoted.
    const QString config = home.filePath(QStringLiteral("my conf/bridge.conf"));
    write(config, "host = 127.0.0.1\nuser = u\npassword = geheim\n", QFile::ReadOwner | QFile::WriteOwner);

    const ProcessResult installed = run({QStringLiteral("--config"), config, QStringLiteral("install-service")});

    ASSERT_TRUE(installed.ok()) << installed.describe().toStdString();
    const QByteArray text = read(serviceFile());
    // Comparing the end of the file proves three things: the path is quoted, "serve" is the last
    // word, and nothing follows it. It also proves the file is not empty, which gives the next
    // check its meaning.
    EXPECT_TRUE(text.endsWith(" --config '" + QFile::encodeName(config) + "' serve\n")) << text.constData();
    EXPECT_FALSE(text.contains("geheim"));
    // Removal runs without --config: the service file is found by its place alone.
    const ProcessResult removed = run({QStringLiteral("uninstall-service")});
    EXPECT_TRUE(removed.ok()) << removed.describe().toStdString();
    EXPECT_FALSE(QFile::exists(serviceFile()));
}

TEST_F(NntpProgram, ServiceFileOfTheStandinStays)
{
    // A service file with the same bus name whose Exec line starts another program.
    const QByteArray standin = "[D-BUS Service]\nName=Tessaro.App\nExec='/opt/tessaro-standin' serve --store '/s'\n";
    write(serviceFile(), standin, QFile::ReadOwner | QFile::WriteOwner);

    // Installing must not overwrite the foreign file and uninstalling must not delete it; both
    // exit with 1 and name the program found in the Exec line.
    for (const char *command : {"install-service", "uninstall-service"}) {
        const ProcessResult result = run({QString::fromLatin1(command)});
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_TRUE(QString::fromLocal8Bit(result.err)
                        .startsWith(QStringLiteral("tessaro-nntp: Die Dienstdatei %1 startet ein anderes Programm "
                                                   "(/opt/tessaro-standin)")
                                        .arg(serviceFile())))
            << result.err.constData();
        // Comparing the bytes also catches a file that was rewritten with only small changes.
        EXPECT_EQ(read(serviceFile()), standin) << command;
    }
}

TEST_F(NntpProgram, UnreadableConfigWritesNoServiceFile)
{
    const QString config = home.filePath(QStringLiteral("bridge.conf"));
    // The extra read bit makes the mode 0604, which is too open for a file that holds a password.
    write(config, "user = u\npassword = geheim\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    // Installing reads the configuration too, so the mistake shows up now and not when the service
    // is first started.
    const ProcessResult result = run({QStringLiteral("--config=") + config, QStringLiteral("install-service")});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("ist für andere zug")) << result.err.constData();
    EXPECT_FALSE(result.err.contains("geheim"));
    EXPECT_FALSE(QFile::exists(serviceFile()));
}

TEST_F(NntpProgram, ListWithoutServerSaysWhere)
{
    const QString config = home.filePath(QStringLiteral("bridge.conf"));
    // Only the port is set, so the address in the expected message also shows that the host
    // defaults to 127.0.0.1. The test counts on nothing listening on port 1.
    write(config, "port = 1\n", QFile::ReadOwner | QFile::WriteOwner);

    const ProcessResult result = run({QStringLiteral("--config"), config, QStringLiteral("list")});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith("tessaro-nntp: Keine Verbindung zum Newsserver 127.0.0.1:1")) << result.err.constData();
}
// A password file that is a FIFO passes a check of its mode; reading it
// would wait for a writer for ever. Each command ends at once with why.
TEST_F(NntpProgram, PasswordFileThatIsAFifoIsRefusedAtOnce)
{
    const QString fifo = home.filePath(QStringLiteral("password"));
    // Mode 0600 leaves the file type as the only ground for refusal.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString config = home.filePath(QStringLiteral("bridge.conf"));
    write(config, "user = u\npassword-file = " + QFile::encodeName(fifo) + "\n", QFile::ReadOwner | QFile::WriteOwner);

    for (const char *command : {"list", "install-service"}) {
        // Ten seconds instead of the usual minute: a command that hangs on the FIFO fails soon,
        // and timedOut tells that apart from an ordinary error exit.
        const ProcessResult result = run({QStringLiteral("--config"), config, QString::fromLatin1(command)}, 10'000);
        EXPECT_FALSE(result.timedOut) << command;
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_TRUE(result.err.contains(QFile::encodeName(fifo) + " ist keine gew")) << result.err.constData();
    }
    EXPECT_FALSE(QFile::exists(serviceFile()));
}
} // namespace
