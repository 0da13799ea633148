/*
 * Checks the lock from inside one process and across processes. Objects in the test compete for
 * the same INI path, while a separate probe program, run through QProcess, tries for that lock and
 * prints what came of it. The parameterised cases put something unusual in the lock file's place,
 * run the probe without root's rights and compare its output with the expected text.
 */
#include "ini/InstallationLock.h"

#include "platform/Error.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/stat.h>

namespace {

QString probeProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lock_probe");
}

class InstallationLockTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString iniPath() const { return dir.filePath(QStringLiteral("trovale.ini")); }
    QString lockPath() const { return iniPath() + QStringLiteral(".lock"); }

    // The probe's first line; it keeps running when told to hold the lock.
    QString startProbe(QProcess &probe, const QStringList &arguments)
    {
        probe.start(probeProgram(), arguments);
        // A probe that fails to start or stays silent gives a text that matches none of its real
        // answers, so the comparing test fails instead of hanging.
        if (!probe.waitForStarted() || !probe.waitForReadyRead(30'000))
            return QStringLiteral("no answer");
        return QString::fromLocal8Bit(probe.readLine()).trimmed();
    }

    // Without "hold" the probe ends by itself. Waiting for that end means a lock it took is free
    // again before the caller goes on.
    QString probeOnce()
    {
        QProcess probe;
        const QString answer = startProbe(probe, {iniPath()});
        probe.waitForFinished(30'000);
        return answer;
    }

    QTemporaryDir dir;
};

TEST_F(InstallationLockTest, LockFileLiesBesideTheIniFileForItsOwnerOnly)
{
    {
        InstallationLock lock(iniPath());
        EXPECT_EQ(lock.path(), QFile::encodeName(lockPath()));
        EXPECT_TRUE(lock.tryTake());
    }
    // The lock object is gone by now: its file outlasts it, is empty, and grants no bit to group
    // or others (mask 077). Taking the lock must not create the INI file either.
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(lockPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

TEST_F(InstallationLockTest, OneHolderAtATimeAndTheLockGoesWithIt)
{
    auto first = std::make_unique<InstallationLock>(iniPath());
    ASSERT_TRUE(first->tryTake());
    // This rival lives in the same process, the probe below in another. Both are needed: a POSIX
    // record lock, for one, belongs to the whole process and would let this object through while
    // still stopping the probe.
    InstallationLock second(iniPath());
    EXPECT_FALSE(second.tryTake());
    EXPECT_EQ(probeOnce(), QStringLiteral("held"));

    first.reset();
    EXPECT_TRUE(second.tryTake());
}

// However a holder ends, SIGKILL included, the next run finds the lock free.
TEST_F(InstallationLockTest, KilledHolderLeavesNoLockBehind)
{
    QProcess holder;
    ASSERT_EQ(startProbe(holder, {iniPath(), QStringLiteral("hold")}), QStringLiteral("taken"));
    InstallationLock lock(iniPath());
    EXPECT_FALSE(lock.tryTake());

    ::kill(pid_t(holder.processId()), SIGKILL);
    // kill() only sends the signal. The lock is sure to be free once the process has ended, so the
    // attempt has to wait for that.
    ASSERT_TRUE(holder.waitForFinished(30'000));

    EXPECT_TRUE(lock.tryTake());
    // The file left behind does not count as a lock; tryTake() has just succeeded with it in
    // place.
    EXPECT_TRUE(QFileInfo::exists(lockPath()));
}

TEST_F(InstallationLockTest, TakeWithinWaitsForTheRelease)
{
    auto holder = std::make_unique<InstallationLock>(iniPath());
    ASSERT_TRUE(holder->tryTake());
    std::atomic<bool> released = false;
    std::thread releasing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Set before the reset, so whoever gets the lock after the release must see true. The main
        // thread reads the flag before join(), after which it would be true even if the lock had
        // been taken too early.
        released = true;
        holder.reset();
    });

    InstallationLock waiting(iniPath());
    const bool taken = waiting.takeWithin(30'000);
    const bool afterRelease = released;
    releasing.join();

    EXPECT_TRUE(taken);
    EXPECT_TRUE(afterRelease);
}

TEST_F(InstallationLockTest, TakeWithinGivesUpWhileTheLockIsHeld)
{
    InstallationLock holder(iniPath());
    ASSERT_TRUE(holder.tryTake());
    InstallationLock waiting(iniPath());
    EXPECT_FALSE(waiting.takeWithin(100));
    // The wait that timed out must not have left this object with the lock.
    EXPECT_FALSE(waiting.tryTake());
}

// A lock file that cannot be used is an error of its own and never taken
// for a lock that another run holds. The probe runs unprivileged, so that
// root's rights do not open what a user's run could not.
struct FaultyLock
{
    const char *name;
    bool folderWritable;
    // Puts the case's object at the lock path; it runs while the folder is still writable for the
    // test.
    std::function<void(const QString &lockPath)> prepare;
    const char *answer; // "taken", "" for the INI file's write error, or the reason after the lock file's name
};

std::ostream &operator<<(std::ostream &os, const FaultyLock &c)
{
    return os << c.name;
}

// WithParamInterface adds the parameter to the existing fixture, which already derives from
// ::testing::Test.
class FaultyLockFile : public InstallationLockTest, public ::testing::WithParamInterface<FaultyLock>
{
};

TEST_P(FaultyLockFile, IsReportedAsAnErrorNeverAsAnotherRun)
{
    const FaultyLock &c = GetParam();
    const QString probe = copyForUnprivileged(probeProgram(), dir.path());
    ASSERT_FALSE(probe.isEmpty());
    const QString folder = dir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ini = folder + QStringLiteral("/trovale.ini");
    const QString lock = ini + QStringLiteral(".lock");
    c.prepare(lock);
    // As root the probe runs as nobody, to whom only the "other" bits apply.
    const bool root = runsAsRoot();
    // The folder belongs to the user running the test. As root, the probe is a stranger to it, so
    // the last digit decides: 0777 lets it write, 0755 does not. Otherwise the probe is the owner
    // and the first digit decides: 0755 against 0555.
    const mode_t folderMode = c.folderWritable ? (root ? 0777 : 0755) : (root ? 0755 : 0555);
    // Comes after prepare(), which could not create anything in a 0555 folder. The mode is put
    // back after the run so that the temporary folder can be cleared.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);

    const auto [program, arguments] = unprivilegedRun(probe, {ini});
    QProcess process;
    process.start(program, arguments);
    // A plain open of the fifo could block for want of a process at its other end; the limit turns
    // that into a failure.
    ASSERT_TRUE(process.waitForFinished(30'000)) << "the probe hangs";
    const QString answer = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    const QString reason = QString::fromUtf8(c.answer);
    const QString writeError = QStringLiteral("error: Kann nicht nach %1 schreiben").arg(ini);
    // For "fifo" this gives "error: Kann nicht nach <ini> schreiben: die Sperrdatei <ini>.lock ist
    // keine gewöhnliche Datei".
    const QString expected = reason == QStringLiteral("taken") ? reason
                             : reason.isEmpty()                ? writeError
                                               : writeError + QStringLiteral(": die Sperrdatei %1 %2").arg(lock, reason);
    // With a reason, further text may follow it. Without one the match must be exact, because an
    // error that blames the lock file begins with the same words and would otherwise pass.
    EXPECT_TRUE(reason.isEmpty() ? answer == expected : answer.startsWith(expected)) << answer.toStdString() << "\n"
                                             << QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(ini));
}

void writeFile(const QString &path, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
}

// ReadOther matters when the test runs as root: the probe then has nothing but that bit on a file
// root owns.
const QFile::Permissions readableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

INSTANTIATE_TEST_SUITE_P(
    Files, FaultyLockFile,
    ::testing::Values(
        FaultyLock{"unreadable", true, [](const QString &lock) { writeFile(lock, {}); }, "lässt sich nicht öffnen"},
        FaultyLock{"linkToAFile", true,
                   [](const QString &lock) {
                       // The target is an ordinary readable file, so only the link itself can be
                       // the ground for the refusal.
                       writeFile(lock + QStringLiteral(".ziel"), readableByAll);
                       QFile::link(lock + QStringLiteral(".ziel"), lock);
                   },
                   "lässt sich nicht öffnen"},
        FaultyLock{"danglingLink", true,
                   [](const QString &lock) { QFile::link(lock + QStringLiteral(".fehlt"), lock); },
                   "lässt sich nicht öffnen"},
        FaultyLock{"folder", true, [](const QString &lock) { QDir().mkpath(lock); }, "ist keine gewöhnliche Datei"},
        FaultyLock{"fifo", true,
                   [](const QString &lock) { ::mkfifo(QFile::encodeName(lock).constData(), 0666); },
                   "ist keine gewöhnliche Datei"},
        FaultyLock{"missingInAnUnwritableFolder", false, [](const QString &) {}, ""},
        FaultyLock{"readableInAnUnwritableFolder", false,
                   [](const QString &lock) { writeFile(lock, readableByAll); }, "taken"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
