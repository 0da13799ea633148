/*
 * Checks a list of group names kept in a file, one name per line. Each test gets its own temporary
 * folder in which the file does not exist yet, and changes pass from one GroupList object to
 * another through that file.
 */
#include "GroupList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class GroupListTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("groups.list")); }

    QTemporaryDir dir;
};

TEST_F(GroupListTest, MissingFileIsAnEmptyList)
{
    EXPECT_TRUE(GroupList(path()).names().isEmpty());
}

// The names are deliberately out of alphabetical order, so a list that sorted them would fail.
TEST_F(GroupListTest, WrittenNamesReadBackInOrder)
{
    const QStringList names = {QStringLiteral("de.b"), QStringLiteral("de.a"), QString::fromUtf8("at.\xc3\xa4")};
    GroupList(path()).write(names);
    EXPECT_EQ(GroupList(path()).names(), names);
}

// The last name has no line feed after it and must still count.
TEST_F(GroupListTest, BlankLinesAreNoGroups)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\nde.a\n\nde.b");
    file.close();
    EXPECT_EQ(GroupList(path()).names(), (QStringList{QStringLiteral("de.a"), QStringLiteral("de.b")}));
}

// A reader keeps the list between calls; every change by another writer,
// even one of the same size right after the last, must show.
TEST_F(GroupListTest, ReaderSeesEveryChangeOfAnotherWriter)
{
    // Both objects live through the whole test, so the reader may hold an older list at each step.
    // All four names are four bytes long, so the file size never gives a change away.
    GroupList reader(path());
    GroupList writer(path());
    EXPECT_TRUE(reader.names().isEmpty());
    for (const char *name : {"de.a", "de.b", "de.c", "at.x"}) {
        writer.write({QString::fromLatin1(name)});
        EXPECT_EQ(reader.names(), QStringList{QString::fromLatin1(name)});
    }
    // Removing the file is a change too: the reader must drop the names it has already read.
    QFile::remove(path());
    EXPECT_TRUE(reader.names().isEmpty());
}

// Only a whole name in the same capitals matches, so neither "de.A" nor the prefix "de" is found.
// The last write replaces the list rather than adding to it, which takes "de.a" out again.
TEST_F(GroupListTest, ContainsFollowsTheFile)
{
    GroupList reader(path());
    GroupList writer(path());
    EXPECT_FALSE(reader.contains(QStringLiteral("de.a")));
    writer.write({QStringLiteral("de.a"), QStringLiteral("de.b")});
    EXPECT_TRUE(reader.contains(QStringLiteral("de.a")));
    EXPECT_TRUE(reader.contains(QStringLiteral("de.b")));
    EXPECT_FALSE(reader.contains(QStringLiteral("de.A")));
    EXPECT_FALSE(reader.contains(QStringLiteral("de")));
    writer.write({QStringLiteral("de.b")});
    EXPECT_FALSE(reader.contains(QStringLiteral("de.a")));
}
} // namespace
