/*
 * Exercises the article store on a real temporary folder, both through its calls and through the
 * files it leaves there. Each test gets its own folder and a Store on it. Some tests write
 * groups.list, a range or an article by hand to play a damaged store or a killed writer; others
 * open a second Store or a StoreLock on the same folder to stand for another writer. The later
 * tests turn to the lock at store.lock: who may take it, how long a writer waits for it and when
 * it is free again.
 */
#include "StandinError.h"
#include "Store.h"
#include "StoreLock.h"
#include "WholeFileRead.h"
#include "support/WarningCatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class StoreTest : public ::testing::Test
{
protected:
    QString file(const QString &relative) const { return dir.filePath(relative); }

    // The parent folder must exist already. ASSERT_TRUE leaves just this helper, so a failed open
    // marks the test as failed but the test itself runs on. The bytes are on disk when the helper
    // returns, as f closes at its end.
    void writeFile(const QString &relative, const QByteArray &bytes) const
    {
        QFile f(file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file that cannot be opened reads the same as an empty one; a test that must tell them
    // apart needs QFile::exists.
    QByteArray readFile(const QString &relative) const
    {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before store, which is built from its path; as members are destroyed in reverse,
    // the store is gone before the folder is deleted.
    QTemporaryDir dir;
    Store store{dir.path()};
};

// Another type of exception is not caught here and passes on to the test framework. Without an
// exception the returned Failed is a mere filler: ADD_FAILURE has already failed the test, even
// where the caller expects Failed.
StandinError::Kind kindOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const StandinError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error raised";
    return StandinError::Kind::Failed;
}

TEST_F(StoreTest, NewStoreHasNoGroups)
{
    EXPECT_TRUE(Store(dir.filePath(QStringLiteral("missing"))).groups().isEmpty());
}

TEST_F(StoreTest, GroupsKeepTheOrderOfCreation)
{
    // The names are not in alphabetical order, so a store that sorted them would show. Removed and
    // created again, at.a must move from the middle to the end.
    for (const char *name : {"de.b", "at.a", "de.a"})
        store.createGroup(QString::fromLatin1(name));
    store.removeGroup(QStringLiteral("at.a"));
    store.createGroup(QStringLiteral("at.a"));

    EXPECT_EQ(store.groups(), (QStringList{QStringLiteral("de.b"), QStringLiteral("de.a"), QStringLiteral("at.a")}));
    EXPECT_EQ(readFile(QStringLiteral("groups.list")), "de.b\nde.a\nat.a\n");
}

TEST_F(StoreTest, NewGroupIsEmptyFromOne)
{
    store.createGroup(QStringLiteral("de.test"));
    const ArticleRange r = store.range(QStringLiteral("de.test"));
    // An empty group has max = min - 1, so that max - min + 1 gives the count in this case too: 0
    // - 1 + 1 = 0.
    EXPECT_EQ(r.min, 1);
    EXPECT_EQ(r.max, 0);
    EXPECT_EQ(store.countArticles(QStringLiteral("de.test")), 0);
}

TEST_F(StoreTest, AppendNumbersOnAndKeepsBytes)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    // Every byte value once, with NUL, CR and LF among them, so that a text conversion or a
    // changed line end on the way to disk and back would show.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);

    EXPECT_EQ(store.append(g, {"a"}), QList<qint32>{1});
    // One call takes several articles and numbers them on from max. The empty article uses up
    // number 3 like the others, though reading it gives the same empty answer as a number without
    // an article.
    EXPECT_EQ(store.append(g, {all, "", "c"}), (QList<qint32>{2, 3, 4}));

    EXPECT_EQ(store.article(g, 1), "a");
    EXPECT_EQ(store.article(g, 2), all);
    EXPECT_EQ(store.article(g, 3), "");
    EXPECT_EQ(store.article(g, 4), "c");
    EXPECT_EQ(store.range(g).max, 4);
    EXPECT_EQ(store.countArticles(g), 4);
}

TEST_F(StoreTest, NumbersOutsideTheRangeHaveNoArticle)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    store.append(g, {"a", "b"});
    // The range is 1 to 2, so 0 and 3 are its nearest outsiders; the two limits of qint32 would
    // show an overflow in the range check.
    for (qint32 n : {std::numeric_limits<qint32>::min(), -1, 0, 3, std::numeric_limits<qint32>::max()})
        EXPECT_TRUE(store.article(g, n).isEmpty()) << n;
}

// The argument of one expire call on articles 1 to 4, then the range and the number of removed
// articles expected from it.
struct ExpireCase
{
    qint32 below;
    qint32 min;
    qint32 max;
    int removed;
};

class StoreExpire : public StoreTest, public ::testing::WithParamInterface<ExpireCase>
{
};

// Articles numbered under the argument go, and min ends up at the argument, held between the old
// min and max + 1. From 1 to 4, an argument of 3 gives min 3 with 2 removed; 100 gives min 5 with
// 4 removed, and the count is 4 - 5 + 1 = 0.
TEST_P(StoreExpire, RaisesMinButNeverPastTheNextNumber)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    store.append(g, {"1", "2", "3", "4"});

    EXPECT_EQ(store.expire(g, GetParam().below), GetParam().removed);

    const ArticleRange r = store.range(g);
    EXPECT_EQ(r.min, GetParam().min);
    EXPECT_EQ(r.max, GetParam().max);
    EXPECT_EQ(store.countArticles(g), GetParam().max - GetParam().min + 1);
    // An expired article must be gone for the reader and from the disk, where its file is named by
    // its number.
    for (qint32 n = 1; n < r.min; ++n) {
        EXPECT_TRUE(store.article(g, n).isEmpty()) << n;
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("groups/de.test/%1").arg(n)))) << n;
    }
}

// -5 and 1 change nothing, since no article lies under them; 5 is max + 1, the highest min
// possible here, and the two larger values are held at it.
INSTANTIATE_TEST_SUITE_P(Cases, StoreExpire,
                         ::testing::Values(ExpireCase{-5, 1, 4, 0}, ExpireCase{1, 1, 4, 0}, ExpireCase{3, 3, 4, 2},
                                           ExpireCase{5, 5, 4, 4}, ExpireCase{100, 5, 4, 4},
                                           ExpireCase{std::numeric_limits<qint32>::max(), 5, 4, 4}));

TEST_F(StoreTest, AfterExpiringEverythingTheNextArticleContinuesTheNumbers)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    store.append(g, {"1", "2"});
    store.expire(g, 10);

    // The emptied group stands at 3 to 2, so the next number is max + 1 = 3 and the numbers 1 and
    // 2 are not given out again.
    EXPECT_EQ(store.append(g, {"3"}), QList<qint32>{3});
    EXPECT_EQ(store.range(g).min, 3);
    // An argument under the current min must not pull min back down to 2.
    EXPECT_EQ(store.expire(g, 2), 0);
    EXPECT_EQ(store.range(g).min, 3);
}

TEST_F(StoreTest, FullGroupRefusesAnotherArticle)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    // The range file holds min and max. With max one short of the qint32 limit, a single number is
    // left: the first append gets 2147483647 and the second must fail rather than overflow.
    writeFile(QStringLiteral("groups/de.test/range"), "2147483646 2147483646\n");

    EXPECT_EQ(store.append(g, {"x"}), QList<qint32>{std::numeric_limits<qint32>::max()});
    EXPECT_EQ(kindOf([&] { store.append(g, {"y"}); }), StandinError::Kind::Failed);
    EXPECT_EQ(store.article(g, std::numeric_limits<qint32>::max()), "x");
    // Number 2147483646 lies under the argument but has no file, and 2147483647 does not lie under
    // it, so no article counts as removed.
    EXPECT_EQ(store.expire(g, std::numeric_limits<qint32>::max()), 0);
}

TEST_F(StoreTest, UnknownGroupsAreRefused)
{
    store.createGroup(QStringLiteral("de.test"));
    const QString other = QStringLiteral("de.other");
    EXPECT_EQ(kindOf([&] { store.append(other, {"x"}); }), StandinError::Kind::UnknownGroup);
    EXPECT_EQ(kindOf([&] { store.range(other); }), StandinError::Kind::UnknownGroup);
    EXPECT_EQ(kindOf([&] { store.expire(other, 1); }), StandinError::Kind::UnknownGroup);
    EXPECT_EQ(kindOf([&] { store.removeGroup(other); }), StandinError::Kind::UnknownGroup);
    // The folder groups/de.test exists, and a path built from this name would lead out of the
    // groups folder; the name is not listed and so is answered like any other unknown group.
    EXPECT_EQ(kindOf([&] { store.range(QStringLiteral("../de.test")); }), StandinError::Kind::UnknownGroup);
    EXPECT_EQ(kindOf([&] { store.createGroup(QStringLiteral("de.test")); }), StandinError::Kind::GroupExists);
}

class InvalidName : public StoreTest, public ::testing::WithParamInterface<const char *>
{
};

// No groups.list may appear, so the name has to be refused before the list is written.
TEST_P(InvalidName, IsRefusedAndCreatesNothing)
{
    EXPECT_EQ(kindOf([&] { store.createGroup(QString::fromUtf8(GetParam())); }), StandinError::Kind::InvalidName);
    EXPECT_TRUE(store.groups().isEmpty());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("groups.list"))));
}

// Besides the empty name, dots, slashes and blanks, the cases hold control characters (\x7f is
// DEL) and, last, a no-break space as its two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidName,
                         ::testing::Values("", ".", "..", ".hidden", "de/test", "../x", "de test", "de\ttest",
                                           "de\ntest", "de\x7ftest", "de.test\r", "\xc2\xa0"));

// The text of the StandinError that action raises.
QString errorTextOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const StandinError &error) {
        return error.text();
    }
    // Unlike kindOf, this adds no failure of its own: the caller's comparison with the expected
    // text fails and prints this marker.
    return QStringLiteral("<kein Fehler>");
}


// A name in groups.list that would leave the group's folder never becomes
// a path: it is no group, removing it is refused, and the store goes on.
class ListedInvalidName : public StoreTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ListedInvalidName, IsNoGroupAndCannotReachAnyFolder)
{
    const QString bad = QString::fromUtf8(GetParam());
    store.createGroup(QStringLiteral("de.a"));
    store.append(QStringLiteral("de.a"), {"erster"});
    // The bad name stands between two good ones, so a reader that stopped at it would lose de.b.
    // As createGroup never ran for de.b, its folder and its empty range are made by hand.
    writeFile(QStringLiteral("groups.list"), "de.a\n" + QFile::encodeName(bad) + "\nde.b\n");
    QDir().mkpath(file(QStringLiteral("groups/de.b")));
    writeFile(QStringLiteral("groups/de.b/range"), "1 0\n");

    Store reader(dir.path());
    // Set up before groups() is called, so that the warning about the bad line is caught.
    const WarningCatcher warnings;
    EXPECT_EQ(reader.groups(), (QStringList{QStringLiteral("de.a"), QStringLiteral("de.b")}));
    EXPECT_TRUE(warnings.text().contains(QStringLiteral("ungültiger Gruppenname: \"%1\"").arg(bad)))
        << warnings.text().toStdString();
    EXPECT_FALSE(reader.hasGroup(bad));

    const QString refused = QStringLiteral("Ungültiger Gruppenname: \"%1\"").arg(bad);
    // Removing a listed bad name is answered with InvalidName and the name in the text, while
    // append, expire and countArticles treat the same name as an unknown group.
    EXPECT_EQ(errorTextOf([&] { reader.removeGroup(bad); }), refused);
    EXPECT_EQ(kindOf([&] { reader.removeGroup(bad); }), StandinError::Kind::InvalidName);
    EXPECT_EQ(kindOf([&] { reader.append(bad, {"x"}); }), StandinError::Kind::UnknownGroup);
    EXPECT_EQ(kindOf([&] { reader.expire(bad, 5); }), StandinError::Kind::UnknownGroup);
    EXPECT_EQ(kindOf([&] { reader.countArticles(bad); }), StandinError::Kind::UnknownGroup);

    // Everything is still there, and the rest of the store works.
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("groups/de.a/range"))));
    EXPECT_EQ(reader.article(QStringLiteral("de.a"), 1), "erster");
    EXPECT_EQ(reader.append(QStringLiteral("de.b"), {"x"}), QList<qint32>{1});
    // Both calls change the list, so they also check that a rewritten groups.list still carries
    // the bad line.
    reader.createGroup(QStringLiteral("de.c"));
    reader.removeGroup(QStringLiteral("de.a"));
    EXPECT_EQ(reader.groups(), (QStringList{QStringLiteral("de.b"), QStringLiteral("de.c")}));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("groups/de.b/1"))));
    // The line is the admin's to mend: it stays in the list.
    EXPECT_TRUE(readFile(QStringLiteral("groups.list")).split('\n').contains(QFile::encodeName(bad)));
}

// Seen from the groups folder, ".." is the store itself, "../.." its parent and "../groups.list"
// the list; "/" and "/etc" are absolute paths.
INSTANTIATE_TEST_SUITE_P(Cases, ListedInvalidName,
                         ::testing::Values("..", ".", "a/b", "../..", "/", "/etc", "../groups.list",
                                           ".hidden", "de test"));

TEST_F(StoreTest, NonAsciiNamesAreKept)
{
    // The name is "de.über". The b and e are written as \x62 and \x65 because a hex escape
    // swallows each hex digit that follows: \xbc with a plain "be" after it would be read as one
    // escape, too large for a char.
    const QString name = QString::fromUtf8("de.\xc3\xbc\x62\x65r");
    store.createGroup(name);
    store.append(name, {"x"});
    // A new Store has to take the name from the disk, so this checks the encoding in groups.list
    // as well.
    EXPECT_EQ(Store(dir.path()).groups(), QStringList{name});
    EXPECT_EQ(store.article(name, 1), "x");
}

TEST_F(StoreTest, RemovedGroupLosesItsArticles)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    store.append(g, {"old"});
    store.removeGroup(g);
    EXPECT_FALSE(QDir(file(QStringLiteral("groups/de.test"))).exists());

    // A group created again starts from 1 with nothing in it, whereas a group emptied by expire
    // keeps its numbers.
    store.createGroup(g);
    EXPECT_EQ(store.range(g).max, 0);
    EXPECT_TRUE(store.article(g, 1).isEmpty());
}

// What a writer killed at the wrong moment leaves behind.
TEST_F(StoreTest, LeftoversOfACrashedWriterDoNoHarm)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    store.append(g, {"1"});
    // The range decides which articles exist, not the files in the folder: with max still 1, this
    // file counts for nothing, and the next append takes number 2 and replaces it.
    writeFile(QStringLiteral("groups/de.test/2"), "article whose range was never written");
    // Files with such a suffix play temporary files that were never renamed to their final name.
    writeFile(QStringLiteral("groups/de.test/2.AbCdEf"), "half an article");
    writeFile(QStringLiteral("groups/de.test/range.XyZ123"), "9 9");
    QDir().mkpath(file(QStringLiteral("groups/de.orphan")));
    writeFile(QStringLiteral("groups/de.orphan/range"), "1 1\n");
    writeFile(QStringLiteral("groups/de.orphan/1"), "from a group whose list entry was never written");

    EXPECT_EQ(store.range(g).max, 1);
    EXPECT_EQ(store.countArticles(g), 1);
    EXPECT_TRUE(store.article(g, 2).isEmpty());
    EXPECT_EQ(store.append(g, {"2"}), QList<qint32>{2});
    EXPECT_EQ(store.article(g, 2), "2");

    // Creating the group must start it empty, although its folder already holds a range of 1 to 1
    // and an article.
    store.createGroup(QStringLiteral("de.orphan"));
    EXPECT_EQ(store.range(QStringLiteral("de.orphan")).max, 0);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("groups/de.orphan/1"))));

    // No article lies under 1, so none is removed; yet afterwards the folder may hold just the
    // range and the two numbered articles, without the suffixed leftovers.
    store.expire(g, 1);
    EXPECT_EQ(QDir(file(QStringLiteral("groups/de.test"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("range")}));
}

TEST_F(StoreTest, DamagedRangeIsAnError)
{
    store.createGroup(QStringLiteral("de.test"));
    // In turn: nothing at all, one number, no numbers, a min too far above max, and one number too
    // many. "5 3" is damaged because an empty group starting at 5 would read "5 4".
    for (const QByteArray &bad : {QByteArray(""), QByteArray("1"), QByteArray("a b"), QByteArray("5 3"),
                                  QByteArray("1 2 3")}) {
        writeFile(QStringLiteral("groups/de.test/range"), bad);
        EXPECT_EQ(kindOf([&] { store.range(QStringLiteral("de.test")); }), StandinError::Kind::Failed) << bad.data();
    }
}

TEST_F(StoreTest, OneStoreSeesWhatAnotherWrote)
{
    Store other(dir.path());
    // Read once while still empty, so that an answer remembered from here would show in the checks
    // below.
    EXPECT_TRUE(other.groups().isEmpty());
    store.createGroup(QStringLiteral("de.a"));
    EXPECT_EQ(other.groups(), QStringList{QStringLiteral("de.a")});
    store.append(QStringLiteral("de.a"), {"x"});
    EXPECT_EQ(other.range(QStringLiteral("de.a")).max, 1);
    // Same length, written at once: the list is still read anew.
    store.removeGroup(QStringLiteral("de.a"));
    // The lists with de.a and de.b have the same size, and their time stamps may be equal too, so
    // a reader that compared just these would keep the old list.
    store.createGroup(QStringLiteral("de.b"));
    EXPECT_EQ(other.groups(), QStringList{QStringLiteral("de.b")});
}

TEST_F(StoreTest, FailedWriteIsReportedAndChangesNothing)
{
    const QString g = QStringLiteral("de.test");
    store.createGroup(g);
    // A folder where the next article's file must go: no rename can replace it.
    QDir().mkpath(file(QStringLiteral("groups/de.test/1")));

    EXPECT_EQ(kindOf([&] { store.append(g, {"x"}); }), StandinError::Kind::Failed);
    // Max must not count an article whose file could not be written, or readers would be promised
    // a number with nothing behind it.
    EXPECT_EQ(store.range(g).max, 0);
}
} // namespace

namespace {
// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so
// the result compares directly with a value such as 0600.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// Tries the lock without waiting. An flock lock belongs to the open file description, so this
// separate open conflicts even with a lock held by the same process. Closing the descriptor gives
// the lock back at once. A missing file counts as not free, since without O_CREAT the open fails.
bool lockIsFree(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

// A writer killed while it held the lock leaves the lock file behind, and
// the next writer goes on at once.
TEST_F(StoreTest, LockOfAKilledWriterIsTakenOver)
{
    store.createGroup(QStringLiteral("de.test"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A wait of 0 is enough, since createGroup has let go of the lock before the fork. SIGKILL
        // then ends the child without running the destructor, and the kernel drops the lock as it
        // closes the child's descriptors.
        StoreLock lock(dir.path(), 0);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Only a death by SIGKILL shows that the child got as far as holding the lock; a StoreLock
    // that threw would have ended it in another way.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(QFile::exists(file(QStringLiteral("store.lock"))));
    QElapsedTimer timer;
    timer.start();

    EXPECT_EQ(store.append(QStringLiteral("de.test"), {"x"}), QList<qint32>{1});
    // A loose bound that a slow machine still meets; it is there to catch a writer that waits for
    // a holder who no longer exists.
    EXPECT_LT(timer.elapsed(), 10'000);
}

// What a lock file holds means nothing: neither an empty one (a writer
// killed as it made the file) nor one that names a running process holds
// up a writer.
TEST_F(StoreTest, LeftoverLockFileHoldsNobodyUp)
{
    const QByteArray contents[] = {"", QByteArray::number(qint64(::getpid())) + "\nstandin\nlocalhost\n"};
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.toStdString());
        // Each content gets a folder and a store of its own, so the second round does not start
        // from what the first one wrote.
        QTemporaryDir root;
        Store fresh(root.path());
        fresh.createGroup(QStringLiteral("de.test"));
        QFile lockFile(root.filePath(QStringLiteral("store.lock")));
        ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lockFile.write(content);
        lockFile.close();
        QElapsedTimer timer;
        timer.start();

        EXPECT_EQ(fresh.append(QStringLiteral("de.test"), {"x"}), QList<qint32>{1});
        EXPECT_LT(timer.elapsed(), 10'000);
    }
}

// A writer waits while the lock is held, and goes on as soon as the holder
// lets go. The waiter's allowance is far longer than the test holds the
// lock, so only the order of events is asserted, never a duration.
TEST_F(StoreTest, WaitingWriterGoesOnOnceTheHolderLetsGo)
{
    // The optional lets reset() give the lock back at a chosen moment instead of at the end of the
    // scope.
    auto held = std::make_optional<StoreLock>(dir.path(), 0);
    std::atomic<bool> released = false;
    std::atomic<bool> acquired = false;
    std::atomic<bool> acquiredAfterRelease = false;
    // Two StoreLocks in one process exclude each other, so a thread can play the second writer. An
    // exception leaving the thread would end the whole program; it is caught, and acquired stays
    // false for the check below.
    std::thread waiter([&] {
        try {
            const StoreLock second(dir.path(), 600'000);
            acquiredAfterRelease = released.load();
            acquired = true;
        } catch (const StandinError &) {
        }
    });
    // However long the waiter has had, it must not hold the lock yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(acquired.load());

    // Set before the lock is given back. The other way round, the waiter could take the lock and
    // read released while it is still false, and the test would fail now and then.
    released = true;
    held.reset();
    // After the join the waiter's flags are final and its own lock has gone with the try block,
    // which the last check relies on.
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_TRUE(acquiredAfterRelease.load());
    EXPECT_TRUE(lockIsFree(file(QStringLiteral("store.lock"))));
}

// A writer gives up once its wait is over, not before, and says why.
TEST_F(StoreTest, WaitingWriterGivesUpAfterItsWait)
{
    const StoreLock held(dir.path(), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(errorTextOf([&] { StoreLock second(dir.path(), 400); }),
              QStringLiteral("Der Speicher %1 ist gesperrt").arg(dir.path()));
    // The clock starts before the attempt, so a smaller value means that the writer gave up early.
    // There is no upper bound, as a busy machine may take longer.
    EXPECT_GE(clock.elapsed(), 400);
}

// Whoever can open the lock file can hold every writer up: it is the
// owner's alone, whatever the umask, and a wider one left from before is
// narrowed.
TEST_F(StoreTest, LockFileIsTheOwnersAlone)
{
    const QString lockPath = file(QStringLiteral("store.lock"));
    // A umask of 0 takes no permission bits away, so the mode seen below is the one the store
    // itself sets. The umask belongs to the whole process and is put back straight after the call.
    const mode_t previous = ::umask(0);
    store.createGroup(QStringLiteral("de.test"));
    ::umask(previous);
    EXPECT_EQ(modeOf(lockPath), 0600u);

    ASSERT_EQ(::chmod(QFile::encodeName(lockPath).constData(), 0644), 0);
    store.append(QStringLiteral("de.test"), {"x"});
    EXPECT_EQ(modeOf(lockPath), 0600u);
}

// As another user, the lock cannot be taken (before, a readable lock file
// let anyone hold it).
TEST_F(StoreTest, OtherUsersCannotTakeTheLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a command as another user";
    store.createGroup(QStringLiteral("de.test"));
    // QTemporaryDir makes a folder that just its owner can enter. Unless it is opened up, the
    // other user would already fail at the folder, and the test would say nothing about the lock
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QProcess flock;
    // Runs as user and group 65534 without further groups; flock -n tries the lock without waiting
    // and starts "true" if it gets it.
    flock.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("flock"), QStringLiteral("-n"),
                 file(QStringLiteral("store.lock")), QStringLiteral("true")});
    ASSERT_TRUE(flock.waitForFinished(60'000));
    const QByteArray said = flock.readAllStandardError();
    EXPECT_NE(flock.exitCode(), 0) << said.toStdString();
    // The exit code alone would not do, as flock -n also fails when the lock is merely held; the
    // message shows that the permissions stopped it.
    EXPECT_TRUE(said.contains("Permission denied")) << said.toStdString();
}

// A symbolic link planted at the lock's path is refused, not followed: the
// file it points to is neither created, nor changed, nor locked.
TEST_F(StoreTest, LinkAtTheLockPathIsNotFollowed)
{
    store.createGroup(QStringLiteral("de.test"));
    QTemporaryDir elsewhere;
    const QString existing = elsewhere.filePath(QStringLiteral("vorhanden"));
    QFile victim(existing);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("bleibt");
    victim.close();
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0644), 0);
    const QString missing = elsewhere.filePath(QStringLiteral("fehlt"));
    const QString lockPath = file(QStringLiteral("store.lock"));

    // An open that follows links would change or lock the existing target and create the missing
    // one, so both are tried.
    for (const QString &target : {existing, missing}) {
        SCOPED_TRACE(target.toStdString());
        // A link cannot be made where something already lies: in the first round that is the
        // store's own lock file, in the second the link from the first. The removal takes the link
        // and leaves its target.
        QFile::remove(lockPath);
        ASSERT_TRUE(QFile::link(target, lockPath));
        EXPECT_EQ(errorTextOf([&] { store.append(QStringLiteral("de.test"), {"x"}); }),
                  QStringLiteral("Kann die Sperre %1 nicht setzen: Sie ist ein symbolischer Verweis.")
                      .arg(lockPath));
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(readWholeFile(existing), "bleibt");
    EXPECT_EQ(modeOf(existing), 0644u);
    EXPECT_TRUE(lockIsFree(existing));
    // Both appends must have failed before writing, so the group is still empty.
    EXPECT_EQ(store.range(QStringLiteral("de.test")).max, 0);
}

// A store that keeps the lock writes as before, and a second writer cannot
// take the lock from it meanwhile.
TEST_F(StoreTest, KeptLockServesEveryWrite)
{
    store.createGroup(QStringLiteral("de.test"));
    // From here on each write has to go on under the lock already held. Taking it anew through a
    // second open would run into the store's own lock.
    store.keepLocked();
    EXPECT_EQ(store.append(QStringLiteral("de.test"), {"x", "y"}), (QList<qint32>{1, 2}));
    EXPECT_EQ(store.expire(QStringLiteral("de.test"), 2), 1);
    store.createGroup(QStringLiteral("de.neu"));
    EXPECT_EQ(store.groups(), (QStringList{QStringLiteral("de.test"), QStringLiteral("de.neu")}));
    // Neither of the writes may have let go of the lock on its way out.
    EXPECT_FALSE(lockIsFree(file(QStringLiteral("store.lock"))));
}

// The counterpart to the kept lock: without keepLocked, a write gives the lock back when it ends,
// so that other writers get their turn.
TEST_F(StoreTest, LockIsFreeAfterEachWrite)
{
    store.createGroup(QStringLiteral("de.test"));
    store.append(QStringLiteral("de.test"), {"x"});
    EXPECT_TRUE(lockIsFree(file(QStringLiteral("store.lock"))));
}
} // namespace
