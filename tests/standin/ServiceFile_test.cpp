/*
 * Checks the D-Bus service file through which the bus can start the server: how arguments are
 * quoted for its Exec line, where the file lies, and what installing and removing it do. The
 * location follows XDG_DATA_HOME, so the tests point that variable at a place of their own and put
 * the old value back afterwards.
 */
#include "ServiceFile.h"
#include "StandinError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct QuoteCase
{
    const char *in;
    QByteArray out;
};

class QuoteExecArgument : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P(QuoteExecArgument, KeepsTheArgumentWhole)
{
    EXPECT_EQ(quoteExecArgument(QString::fromUtf8(GetParam().in)), GetParam().out);
}

// The argument is wrapped in single quotes. A quote inside it closes them, adds an escaped quote
// and opens them again, so /it's becomes '/it'\\''s'. Backslashes are doubled because the file's
// value is unescaped once before it is split into arguments; dollar signs, double quotes,
// backticks and percent signs stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteExecArgument,
                         ::testing::Values(QuoteCase{"/usr/bin/x", "'/usr/bin/x'"},
                                           QuoteCase{"/a b/c", "'/a b/c'"},
                                           QuoteCase{"/it's", "'/it'\\\\''s'"},
                                           QuoteCase{"/$HOME/\"x\"\\y`z`%f", "'/$HOME/\"x\"\\\\y`z`%f'"},
                                           QuoteCase{"/\xc3\xa4", "'/\xc3\xa4'"}, QuoteCase{"", "''"}));

// The Exec value has to fit on one line of the file, so a line break in a path is refused instead
// of being written.
TEST(QuoteExecArgument, RefusesLineBreaks)
{
    EXPECT_THROW(quoteExecArgument(QStringLiteral("/a\nb")), StandinError);
    EXPECT_THROW(quoteExecArgument(QStringLiteral("/a\rb")), StandinError);
}

class ServiceFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the next line overwrites it, since the environment is shared by all
        // tests of the process.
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

// The temporary folder starts empty, so installing also has to create dbus-1/services. The second
// uninstall returns false because the file is already gone.
TEST_F(ServiceFileTest, InstallWritesNameAndExecAndUninstallRemovesIt)
{
    installServiceFile(QStringLiteral("/opt/t s/tessaro-standin"), QStringLiteral("/var/st'ore"));

    QFile file(serviceFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[D-BUS Service]\n"
                              "Name=Tessaro.App\n"
                              "Exec='/opt/t s/tessaro-standin' serve --store '/var/st'\\\\''ore'\n");
    EXPECT_TRUE(uninstallServiceFile());
    EXPECT_FALSE(QFile::exists(serviceFilePath()));
    EXPECT_FALSE(uninstallServiceFile());
}

TEST(XdgDataHome, RelativeValueIsIgnored)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "relative/dir");
    const QString path = serviceFilePath();
    // Put back before the check, as this test has no fixture to do it.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/.local/share/dbus-1/services/Tessaro.App.service"))) << qPrintable(path);
}
} // namespace
