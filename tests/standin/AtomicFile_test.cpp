#include "AtomicFile.h"
#include "WholeFileRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
class AtomicFileTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { setSyncToDisk(GetParam()); }
    void TearDown() override { setSyncToDisk(true); }

    QString path() const { return dir.filePath(QStringLiteral("range")); }

    QTemporaryDir dir;
};

// With and without syncing: the file holds the new bytes whole, and no
// temporary file stays behind.
TEST_P(AtomicFileTest, ReplacesTheFileWhole)
{
    writeFileAtomically(path(), "1 0\n");
    writeFileAtomically(path(), "1 12345\n");
    EXPECT_EQ(readWholeFile(path()), "1 12345\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("range")});
}

// A new file gets the mode of any new file of the process; a file that is
// replaced keeps its own.
TEST_P(AtomicFileTest, KeepsTheModeOfTheFile)
{
    const QByteArray name = QFile::encodeName(path());
    struct stat created;
    struct stat replaced;
    const mode_t oldMask = ::umask(022);
    writeFileAtomically(path(), "1 0\n");
    const bool statted = ::stat(name.constData(), &created) == 0 && ::chmod(name.constData(), 0664) == 0;
    writeFileAtomically(path(), "1 1\n");
    ::umask(oldMask);
    ASSERT_TRUE(statted && ::stat(name.constData(), &replaced) == 0);
    EXPECT_EQ(created.st_mode & 07777, 0644u);
    EXPECT_EQ(replaced.st_mode & 07777, 0664u);
}

// A folder in the file's place cannot be replaced: the write fails, the
// folder stays, and no temporary file is left.
TEST_P(AtomicFileTest, FailureLeavesNothingBehind)
{
    const QString blocked = dir.filePath(QStringLiteral("ordner"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inhalt")));
    EXPECT_ANY_THROW(writeFileAtomically(blocked, "neu"));
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/inhalt")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ordner")});
}

// A link planted where a predictable temporary name would be is neither
// followed nor truncated: what it points to stays as it was.
TEST_P(AtomicFileTest, PlantedLinkAtATemporaryNameIsNotFollowed)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("wertvoll"));
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("bleibt");
    victimFile.close();
    const QStringList planted = {path() + QStringLiteral(".neu"), path() + QStringLiteral(".neu.XXXXXX")};
    for (const QString &link : planted)
        ASSERT_TRUE(QFile::link(victim, link)) << link.toStdString();

    writeFileAtomically(path(), "1 7\n");

    EXPECT_EQ(readWholeFile(path()), "1 7\n");
    EXPECT_EQ(readWholeFile(victim), "bleibt");
    for (const QString &link : planted)
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sync, AtomicFileTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "synced" : "unsynced"; });
} // namespace
