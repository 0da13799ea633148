/*
 * Tests how the bridge's configuration file is read and when it is refused. Tests write small
 * files with chosen permissions into a temporary directory and pass them to readSettings(), then
 * compare either the resulting settings or the text of the AppError. Much of it concerns who may
 * read or change a file: one that holds a password must be closed to others, while one without a
 * password may be readable but not writable by them. The FIFO test reads in a second thread so
 * that a hang cannot block the run, and the mode test reads through runUnprivileged().
 */
#include "NntpSettings.h"

#include "AppError.h"
#include "support/Unprivileged.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// Shared by all tests here, including the parameterized ones that derive from it; each test gets a
// fresh directory.
class Settings : public ::testing::Test
{
protected:
    // Returns the path so that calls can be nested in errorOf(). The checks are EXPECT because
    // ASSERT needs a function returning void. A second call with the same name replaces the
    // content.
    QString write(const char *name, const QByteArray &text, QFile::Permissions permissions)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Set explicitly so that the mode does not depend on the umask.
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }

    // An empty result means the file was accepted. Only AppError is turned into text; another
    // exception passes through and fails the test.
    QString errorOf(const QString &path)
    {
        try {
            readSettings(path);
        } catch (const AppError &error) {
            return error.text();
        }
        return {};
    }

    QTemporaryDir dir;
    // Mode 0600, the base to which the cases add single bits.
    const QFile::Permissions Private = QFile::ReadOwner | QFile::WriteOwner;
};

TEST_F(Settings, ReadsEveryKey)
{
    // Only the first line counts as the password, and the equals sign inside it belongs to it.
    const QString secret = write("secret", "s3cr=t\nignored\n", Private);
    // Covers a comment, an empty line, and keys with and without spaces around the equals sign.
    // The file is readable by everyone, which is accepted because the password lies in the other
    // file.
    const QString path = write("conf",
                               "# the news server\n"
                               "host = news.example.org\n"
                               "port=1119\n"
                               "\n"
                               "user = trovale\n"
                               "password-file = " + secret.toUtf8() + "\n"
                               "store = post\n",
                               Private | QFile::ReadGroup | QFile::ReadOther);
    const NntpSettings settings = readSettings(path);
    EXPECT_EQ(settings.host, QStringLiteral("news.example.org"));
    EXPECT_EQ(settings.port, 1119);
    EXPECT_EQ(settings.user, QStringLiteral("trovale"));
    EXPECT_EQ(settings.password, QStringLiteral("s3cr=t"));
    EXPECT_EQ(settings.store, NntpSettings::Store::Post);
}

TEST_F(Settings, DefaultsWithoutFileAtTheDefaultPlace)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // No file exists at this place, and that is no error: the defaults apply. A path the caller
    // names himself must exist, as BadLinesNameFileAndLine shows.
    const NntpSettings settings = readSettings(defaultConfigPath());
    qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(settings.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(settings.port, 119);
    EXPECT_EQ(settings.store, NntpSettings::Store::Ihave);
    EXPECT_TRUE(settings.user.isEmpty());
}

struct ExposedCase
{
    const char *name;
    // Added to 0600; ReadGroup, for instance, gives 0640.
    QFile::Permissions extra;
};

std::ostream &operator<<(std::ostream &os, const ExposedCase &c)
{
    return os << c.name;
}

// Settings has no parameter of its own, so WithParamInterface adds one and the file helpers stay
// usable.
class ExposedPassword : public Settings, public ::testing::WithParamInterface<ExposedCase>
{
};

TEST_P(ExposedPassword, PasswordInTheConfigFileIsRefused)
{
    const QString path = write("conf", "user = u\npassword = geheim\n", Private | GetParam().extra);
    const QString error = errorOf(path);
    EXPECT_TRUE(error.contains(QStringLiteral("ist für andere zugänglich"))) << qPrintable(error);
    // The message offers a command to copy, complete with the path of the file at fault.
    EXPECT_TRUE(error.contains(QStringLiteral("chmod 600 ") + path)) << qPrintable(error);
    // Error texts may end up in logs or on a screen, so the password must not be repeated in them.
    EXPECT_FALSE(error.contains(QStringLiteral("geheim")));
}

TEST_P(ExposedPassword, PasswordFileIsRefused)
{
    const QString secret = write("secret", "geheim\n", Private | GetParam().extra);
    // The configuration itself stays private, so only the password file can cause the refusal, and
    // the message has to name that one.
    const QString path = write("conf", "user = u\npassword-file = " + secret.toUtf8() + "\n", Private);
    const QString error = errorOf(path);
    EXPECT_TRUE(error.contains(secret + QStringLiteral(" enthält ein Passwort und ist für andere zugänglich")))
        << qPrintable(error);
    EXPECT_FALSE(error.contains(QStringLiteral("geheim")));
}

// Not only read bits count: write access for the group (0620) or mere execute access for others
// (0601) is refused too.
INSTANTIATE_TEST_SUITE_P(Bits, ExposedPassword,
                         ::testing::Values(ExposedCase{"groupRead", QFile::ReadGroup},
                                           ExposedCase{"otherRead", QFile::ReadOther},
                                           ExposedCase{"groupWrite", QFile::WriteGroup},
                                           ExposedCase{"otherExecute", QFile::ExeOther}),
                         [](const auto &info) { return std::string(info.param.name); });

// A FIFO passes a check of its mode but would block the read for ever.
// The check answers at once; a reader that hangs all the same is let go
// by opening the FIFO for writing.
TEST_F(Settings, FifoIsRefusedWithoutWaiting)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString withPasswordFile = write("conf", "user = u\npassword-file = " + fifo.toUtf8() + "\n", Private);
    // The FIFO is tried in both roles, first as the password file and then as the configuration
    // itself.
    for (const QString &path : {withPasswordFile, fifo}) {
        std::promise<QString> answer;
        std::future<QString> error = answer.get_future();
        // The thread uses the promise and the path by reference, so it must be joined before this
        // round of the loop ends.
        std::thread reader([&] { answer.set_value(errorOf(path)); });
        const bool answered = error.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!answered) {
            // With O_NONBLOCK the open fails at once if nobody is reading, instead of blocking the
            // test too. If it succeeds, closing it again gives the reader end of file, so it can
            // finish.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        // Comes before the checks, since destroying a thread that was not joined ends the whole
        // test program.
        reader.join();
        EXPECT_TRUE(answered) << "the read of " << qPrintable(path) << " waited on the FIFO";
        // The text names the FIFO in both rounds, even where the configuration pointing to it was
        // the file passed in.
        EXPECT_EQ(error.get().toStdString(), QStringLiteral("Die Datei %1 ist keine gewöhnliche Datei (sondern eine "
                                                            "FIFO, ein Gerät oder ein Verzeichnis); sie wird nicht "
                                                            "verwendet")
                                                 .arg(fifo)
                                                 .toStdString());
    }
}

TEST_F(Settings, PrivatePasswordInTheConfigFileIsTaken)
{
    // The same two lines that ExposedPassword sees refused; the mode alone makes the difference.
    const QString path = write("conf", "user = u\npassword = geheim\n", Private);
    EXPECT_EQ(readSettings(path).password, QStringLiteral("geheim"));
}

TEST_F(Settings, BadLinesNameFileAndLine)
{
    // 70000 is above 65535, the highest TCP port. It stands on the second line, which shows that
    // lines are counted from 1.
    EXPECT_EQ(errorOf(write("a", "host = x\nport = 70000\n", Private)),
              dir.filePath(QStringLiteral("a")) + QStringLiteral(", Zeile 2: Ungültiger Port: 70000"));
    EXPECT_EQ(errorOf(write("b", "hots = x\n", Private)),
              dir.filePath(QStringLiteral("b")) + QStringLiteral(", Zeile 1: Unbekannter Schlüssel: hots"));
    EXPECT_EQ(errorOf(write("c", "store = ihave\nnur text\n", Private)),
              dir.filePath(QStringLiteral("c")) + QStringLiteral(", Zeile 2: Erwartet wird „Schlüssel = Wert“"));
    // A named file that is missing is an error of its own, without a line number.
    EXPECT_TRUE(errorOf(dir.filePath(QStringLiteral("missing"))).startsWith(QStringLiteral("Kann die Datei")));
}
} // namespace

namespace {
// Needs root to give the file away; CI runs as root.
TEST_F(Settings, PasswordFileOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const QString secret = write("secret", "geheim\n", Private);
    // The mode stays 0600, so the owner is the only thing left to object to.
    ASSERT_EQ(::chown(QFile::encodeName(secret).constData(), 65534, 65534), 0);
    const QString path = write("conf", "user = u\npassword-file = " + secret.toUtf8() + "\n", Private);
    const QString error = errorOf(path);
    EXPECT_TRUE(error.contains(QStringLiteral("gehört nicht dem Benutzer"))) << qPrintable(error);
    EXPECT_FALSE(error.contains(QStringLiteral("geheim")));
}
} // namespace

namespace {
// The configuration names the host that gets AUTHINFO PASS: only its
// owner may change it. Read by an ordinary user who owns the file.
struct ConfigMode
{
    const char *name;
    // The full mode of the file, not an addition to 0600 as in ExposedCase.
    QFile::Permissions permissions;
    const char *refusedMode; // as the message writes it; null: accepted
};

std::ostream &operator<<(std::ostream &os, const ConfigMode &c)
{
    return os << c.name;
}

class ConfigFileMode : public Settings, public ::testing::WithParamInterface<ConfigMode>
{
};

TEST_P(ConfigFileMode, OnlyItsOwnerMayChangeIt)
{
    const QString path = write("conf", "host = news.example.org\n", GetParam().permissions);
    // Comes after the file is written, so that the file is already in the directory when it is
    // handed over.
    handToUnprivileged(dir.path());

    // The error text travels back as UTF-8 bytes and is decoded here; empty again means accepted.
    const QString error = QString::fromUtf8(runUnprivileged([&] { return errorOf(path).toUtf8(); }));

    if (!GetParam().refusedMode) {
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    } else {
        // Both values go into one arg() call, which fills the two places of %1 and the one of %2
        // in a single pass.
        EXPECT_EQ(error, QStringLiteral("Die Konfigurationsdatei %1 darf auch von anderen geändert werden (Rechte %2); "
                                        "sie bestimmt, welcher Server das Passwort erhält, und wird nicht verwendet. "
                                        "Abhilfe: chmod go-w %1")
                             .arg(path, QString::fromLatin1(GetParam().refusedMode)))
            << qPrintable(error);
    }
}

// Reading by others is fine here because the file holds no password; one foreign write bit is
// enough for refusal. The expected modes follow from the bits: owner read and write plus group
// write is 0620, plus write for others 0602.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConfigFileMode,
    ::testing::Values(ConfigMode{"ownerOnly", QFile::ReadOwner | QFile::WriteOwner, nullptr},
                      ConfigMode{"readableByAll", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, nullptr},
                      ConfigMode{"groupWritable", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup, "0620"},
                      ConfigMode{"otherWritable", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther, "0602"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Settings, TimeoutIsSecondsBelowTheCallersLimit)
{
    // The file gives seconds, the setting holds milliseconds: 3 becomes 3000. Without the key it
    // is 20 seconds.
    EXPECT_EQ(readSettings(write("a", "timeout = 3\n", Private)).callTimeoutMs, 3000);
    EXPECT_EQ(readSettings(write("b", "host = x\n", Private)).callTimeoutMs, 20'000);
    // 0 and 26 lie just outside the allowed range of 1 to 25, and x is no number; all three get
    // the same message, with the value as written.
    for (const char *bad : {"0", "26", "x"})
        EXPECT_EQ(errorOf(write("c", "timeout = " + QByteArray(bad) + '\n', Private)),
                  dir.filePath(QStringLiteral("c")) + QStringLiteral(", Zeile 1: timeout sind 1 bis 25 Sekunden, nicht ")
                      + QString::fromLatin1(bad));
}
} // namespace
