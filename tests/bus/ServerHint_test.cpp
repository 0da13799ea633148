/*
 * Pins down the advice that notRegisteredHint(), withHint() and noBusHint() give, and the folders
 * that serviceFileFolders() derives from the environment. The fixture writes service files into a
 * temporary folder, and the tests pass their folders in explicitly, so service files installed on
 * the machine play no part. Apart from the hint about a missing bus, texts are compared whole, so
 * a change of wording must be made here too.
 */
#include "bus/ServerHint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Commands = QStringLiteral(
    "Einen Server als Dienst einrichten, einen von beiden:\n"
    "  tessaro-standin install-service   (der kleine Ersatzserver zum Ausprobieren)\n"
    "  tessaro-nntp install-service      (die Brücke zu einem NNTP-Server wie INN)");

class ServerHintTest : public ::testing::Test
{
protected:
    // A service folder holding Tessaro.App.service with that Exec= line.
    QString folderWith(const QString &name, const QByteArray &exec)
    {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        // The file is closed when this function returns, so its content is on disk before a test
        // has it read.
        QFile file(folder + QStringLiteral("/Tessaro.App.service"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // exec is written as it stands, so a test decides whether the program is quoted.
        file.write("[D-BUS Service]\nName=Tessaro.App\nExec=" + exec + "\n");
        return folder;
    }

    // GoogleTest makes a new fixture for each test, so the folder names "da" and "weg" can be used
    // again without clashing.
    QTemporaryDir m_dir;
};

TEST_F(ServerHintTest, WithoutAServiceFileNamesBothInstallCommands)
{
    // The folder "leer" is never created: a missing folder counts as one without a service file.
    EXPECT_EQ(notRegisteredHint(QStringLiteral("Tessaro.App"), {m_dir.filePath(QStringLiteral("leer"))}), Commands);
}

TEST_F(ServerHintTest, AServiceFileOfARemovedProgramIsNamedWithItsProgram)
{
    // Relies on this program being absent and /bin/sh being present on the machine. The quotes
    // around the path must not turn up in the hint.
    const QString gone = folderWith(QStringLiteral("weg"), "'/usr/bin/tessaro-standin' serve");
    const QString there = folderWith(QStringLiteral("da"), "'/bin/sh' serve");
    EXPECT_EQ(notRegisteredHint(QStringLiteral("Tessaro.App"), {gone, there}),
              QStringLiteral("Die Dienstdatei %1/Tessaro.App.service startet /usr/bin/tessaro-standin, das es "
                             "nicht gibt (ein entferntes Paket?). Entfernen Sie die Datei (rm "
                             "%1/Tessaro.App.service).\n")
                      .arg(gone)
                  + Commands);
}

// The bus takes the first folder's file; a later one that is gone does not count.
TEST_F(ServerHintTest, OnlyTheFileTheBusTakesCounts)
{
    const QString there = folderWith(QStringLiteral("da"), "'/bin/sh' serve");
    const QString gone = folderWith(QStringLiteral("weg"), "/nirgends/tessaro-nntp serve");
    EXPECT_EQ(notRegisteredHint(QStringLiteral("Tessaro.App"), {there, gone}), Commands);
}

TEST_F(ServerHintTest, AnotherNameGetsNoHint)
{
    // Both halves belong together: a foreign name yields an empty hint, and an empty hint leaves
    // the message unchanged.
    EXPECT_TRUE(notRegisteredHint(QStringLiteral("Trovale.Test.Niemand"), {}).isEmpty());
    EXPECT_EQ(withHint(QStringLiteral("Klasse nicht registriert: X"), QString()),
              QStringLiteral("Klasse nicht registriert: X"));
}

TEST(ServerHint, NoBusSaysHowToGetOne)
{
    const QString hint = noBusHint();
    // Checks only the key phrases, so the sentences around them may change; a failure prints the
    // phrase that is missing.
    for (const char *way : {"dbus-run-session -- ", "Anmeldung", "loginctl enable-linger"})
        EXPECT_TRUE(hint.contains(QString::fromUtf8(way))) << way;
}

TEST(ServerHint, ServiceFoldersInTheBussOrder)
{
    qputenv("XDG_DATA_HOME", "/h/daten");
    qputenv("XDG_RUNTIME_DIR", "/run/user/7");
    qputenv("XDG_DATA_DIRS", "/a:/b");
    // The user's data folder comes first, then the runtime folder, then the entries of
    // XDG_DATA_DIRS from left to right.
    EXPECT_EQ(serviceFileFolders(),
              QStringList({QStringLiteral("/h/daten/dbus-1/services"), QStringLiteral("/run/user/7/dbus-1/services"),
                           QStringLiteral("/a/dbus-1/services"), QStringLiteral("/b/dbus-1/services")}));
    // Without the variable the standard's two default folders take its place; mid(2) skips the two
    // entries that come from the variables still set.
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(serviceFileFolders().mid(2), QStringList({QStringLiteral("/usr/local/share/dbus-1/services"),
                                                        QStringLiteral("/usr/share/dbus-1/services")}));
}

} // namespace
