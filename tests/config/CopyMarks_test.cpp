/*
 * Checks the marks that CopyMarks keeps in [Groups] of an INI file, each a number under a key made
 * of target, slash and group. refusalOf says whether a pair may use its key and remembers the
 * pairs it accepted, so its answers depend on earlier calls to the same object. Storing, reading
 * and removing work on the finished key and ignore letter case. Each test gets a new folder,
 * IniFile and CopyMarks, and most cases stand in tables that feed parameterised tests.
 */
#include "config/CopyMarks.h"

#include "ini/IniFile.h"
#include "platform/Error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

#include <sys/stat.h>

namespace {

class CopyMarksTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(QStringLiteral("trovale.ini")); }

    // The members ini and marks exist before a test calls this, so the tests rely on the file
    // being read when a mark is asked for, not when the objects are made.
    void writeIni(const QByteArray &bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray iniBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Tells a file left alone from one replaced by a rename: the replacement may hold the same
    // bytes but has another inode.
    ino_t inode() const
    {
        struct stat info
        {
        };
        ::stat(QFile::encodeName(path()).constData(), &info);
        return info.st_ino;
    }

    // The order of these three counts: path() needs dir when ini is made, and marks is given ini.
    QTemporaryDir dir;
    IniFile ini{path()};
    CopyMarks marks{ini};
};

struct Pair
{
    QByteArray target;
    QByteArray group;
};

// A second pair checked after a first one: refused with the file's reason,
// refused as the first pair's key, or stored under a key of its own.
struct KeyCase
{
    const char *label;
    Pair first;
    Pair second;
    // A row sets a fault or takenByFirst, not both; with None and false the second pair is
    // expected to be accepted.
    IniRefusal fault;
    bool takenByFirst;
};

// Lets GoogleTest name the row in a failure message; it is found because it shares the namespace
// of its parameter type.
void PrintTo(const KeyCase &c, std::ostream *out)
{
    *out << c.label;
}

class CopyMarksKeyTest : public CopyMarksTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(CopyMarksKeyTest, SecondPairGetsItsOwnKeyOrTheReason)
{
    const KeyCase &c = GetParam();
    // The first pair has to be accepted, as this is what claims the key for the second to meet.
    ASSERT_EQ(marks.refusalOf(c.first.target, c.first.group), std::nullopt);
    const std::optional<MarkKeyRefusal> refusal = marks.refusalOf(c.second.target, c.second.group);
    // keyOf is checked for refused pairs too: it joins the names as they are and leaves the
    // judging to refusalOf.
    EXPECT_EQ(CopyMarks::keyOf(c.second.target, c.second.group).name(), c.second.target + '/' + c.second.group);
    if (c.fault == IniRefusal::None && !c.takenByFirst) {
        EXPECT_EQ(refusal, std::nullopt);
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->fault, c.fault);
    // A fault of the file leaves the other pair empty, so a caller can tell the two kinds of
    // refusal apart.
    EXPECT_EQ(refusal->otherTarget, c.takenByFirst ? c.first.target : QByteArray());
    EXPECT_EQ(refusal->otherGroup, c.takenByFirst ? c.first.group : QByteArray());
}

// Keys are compared as a whole: "a/b" with "c" and "a" with "b/c" both give "a/b/c" and collide.
// C3 84 and C3 A4 are Ä and ä in UTF-8, while FF and FE are not valid UTF-8 and must not fall
// together as one replacement character. The name with the NUL is given its length of 5, or it
// would end at the NUL.
const KeyCase keyCases[] = {
    {"samePairAgain", {"ziel", "de.test"}, {"ziel", "de.test"}, IniRefusal::None, false},
    {"otherGroup", {"ziel", "de.test"}, {"ziel", "de.test2"}, IniRefusal::None, false},
    {"emptyNamesStillMakeAKey", {"ziel", "de.test"}, {"", ""}, IniRefusal::None, false},
    {"targetInOtherCase", {"Ziel", "de.test"}, {"ziel", "de.test"}, IniRefusal::None, true},
    {"groupInOtherCase", {"ziel", "de.Test"}, {"ziel", "de.test"}, IniRefusal::None, true},
    {"umlautInOtherCase", {"\xC3\x84rger", "de.x"}, {"\xC3\xA4rger", "de.X"}, IniRefusal::None, true},
    {"slashMovesTheSplit", {"a/b", "c"}, {"a", "b/c"}, IniRefusal::None, true},
    {"strayBytesStayApart", {"ziel", "de.\xFF"}, {"ziel", "de.\xFE"}, IniRefusal::None, false},
    {"lineBreak", {"ziel", "de.test"}, {"ziel", "de.x\n"}, IniRefusal::LineBreak, false},
    {"nul", {"ziel", "de.test"}, {"ziel", QByteArray("de.\0x", 5)}, IniRefusal::Nul, false},
    {"equalsSign", {"ziel", "de.test"}, {"ziel", "de=x"}, IniRefusal::EqualsSign, false},
    {"leadingBracket", {"ziel", "de.test"}, {"[ziel", "de.test"}, IniRefusal::LeadingBracket, false},
    {"leadingSemicolon", {"ziel", "de.test"}, {";ziel", "de.test"}, IniRefusal::LeadingSemicolon, false},
    {"blankBeforeTarget", {"ziel", "de.test"}, {" ziel", "de.test"}, IniRefusal::OuterBlanks, false},
    {"blankAfterGroup", {"ziel", "de.test"}, {"ziel", "de.test\t"}, IniRefusal::OuterBlanks, false},
    // A refused key is no key of the pass: the fault is named, not the pair.
    {"refusedEvenWhenTaken", {"ziel", "de.test"}, {"Ziel", "de.test "}, IniRefusal::OuterBlanks, false},
};

INSTANTIATE_TEST_SUITE_P(Pairs, CopyMarksKeyTest, ::testing::ValuesIn(keyCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(CopyMarksTest, LaterVariantsNameThePairThatWonTheKey)
{
    ASSERT_EQ(marks.refusalOf("ziel", "de.a"), std::nullopt);
    ASSERT_EQ(marks.refusalOf("ziel", "de.b"), std::nullopt);
    // The second round shows that a refused spelling does not take over the key: after "DE.B" the
    // pair named is still "de.b".
    for (const QByteArray group : {"DE.B", "De.b"}) {
        const std::optional<MarkKeyRefusal> refusal = marks.refusalOf("ziel", group);
        ASSERT_TRUE(refusal) << group.constData();
        EXPECT_EQ(refusal->otherGroup, "de.b");
    }
    // The pair that holds the key may ask again and is accepted.
    EXPECT_EQ(marks.refusalOf("ziel", "de.b"), std::nullopt);
}

struct StoreCase
{
    const char *label;
    QByteArray key;
    qint32 mark;
    bool changes;
    QByteArray after; // [Groups] as it ends
};

void PrintTo(const StoreCase &c, std::ostream *out)
{
    *out << c.label;
}

class CopyMarksStoreTest : public CopyMarksTest, public ::testing::WithParamInterface<StoreCase>
{
};

// Mixed case, a leading zero, CRLF line ends and a following section, all of which a store has to
// leave as they are unless the mark itself changes.
const QByteArray fileBefore = "[Groups]\r\nZiel/De.Test=5\r\nziel/lead=05\r\n\r\n[Settings]\r\nziel=de.*\r\n";

// Only a change of the file is written, and whoever waits on the write
// hears of it before the file changes.
TEST_P(CopyMarksStoreTest, StoresAndSaysWhetherTheFileChanged)
{
    const StoreCase &c = GetParam();
    writeIni(fileBefore);
    const ino_t before = inode();
    QList<QByteArray> seenBeforeChange;
    // The callback copies the file's bytes at the moment it is called. The list thus shows both
    // how often it ran and that the old content was still there.
    const bool changed = marks.store(c.key, c.mark, [&] { seenBeforeChange.append(iniBytes()); });
    EXPECT_EQ(changed, c.changes);
    EXPECT_EQ(seenBeforeChange, c.changes ? QList<QByteArray>{fileBefore} : QList<QByteArray>{});
    EXPECT_EQ(iniBytes(), c.after + "\r\n[Settings]\r\nziel=de.*\r\n");
    if (!c.changes) {
        EXPECT_EQ(inode(), before);
    }
}

// The mark is compared as written, not as a number: "05" already means 5, yet storing 5 rewrites
// it as "5" and counts as a change. An existing key keeps its spelling in the file, whatever the
// case of the key passed in.
const StoreCase storeCases[] = {
    {"sameMark", "ziel/de.test", 5, false, "[Groups]\r\nZiel/De.Test=5\r\nziel/lead=05\r\n"},
    {"newMarkKeepsTheSpelling", "ziel/de.test", 12, true, "[Groups]\r\nZiel/De.Test=12\r\nziel/lead=05\r\n"},
    {"sameLengthInPlace", "ziel/de.test", 7, true, "[Groups]\r\nZiel/De.Test=7\r\nziel/lead=05\r\n"},
    {"negativeMark", "ziel/de.test", -1, true, "[Groups]\r\nZiel/De.Test=-1\r\nziel/lead=05\r\n"},
    {"leadingZeros", "ziel/lead", 5, true, "[Groups]\r\nZiel/De.Test=5\r\nziel/lead=5\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Marks, CopyMarksStoreTest, ::testing::ValuesIn(storeCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(CopyMarksTest, NewMarkIsAddedToGroupsAndANewFileMade)
{
    // No file exists yet, so the first store creates it. The second finds that mark under another
    // letter case and has nothing to write.
    EXPECT_TRUE(marks.store("ziel/de.a", 3));
    EXPECT_FALSE(marks.store("ZIEL/DE.A", 3));
    EXPECT_TRUE(marks.store("ziel/de.b", 4));
    EXPECT_EQ(iniBytes(), "[Groups]\nziel/de.a=3\nziel/de.b=4\n");
}

struct StartCase
{
    const char *label;
    QByteArray stored; // empty: no key
    qint32 lowest;
    std::optional<qint32> storedMark;
    qint32 start;
};

void PrintTo(const StartCase &c, std::ostream *out)
{
    *out << c.label;
}

class CopyMarksStartTest : public CopyMarksTest, public ::testing::WithParamInterface<StartCase>
{
};

// The start is the larger of the stored mark and the lowest number less one. With 10 as the
// lowest, a mark of 3 gives 9 and a mark of 20 gives 20; without a readable mark it is 9 again.
TEST_P(CopyMarksStartTest, StartsAboveTheStoredMarkButNotBelowTheGroup)
{
    const StartCase &c = GetParam();
    writeIni(c.stored.isEmpty() ? "[Groups]\n" : "[Groups]\nz/g=" + c.stored + "\n");
    EXPECT_EQ(marks.storedMark("Z/G"), c.storedMark);
    EXPECT_EQ(marks.startMark("Z/G", c.lowest), c.start);
}

// A value that is no number counts as no mark, while 0x1F is read as 31. A negative mark is valid:
// -5 is above -11, so it is the start.
const StartCase startCases[] = {
    {"noMark", "", 10, std::nullopt, 9},      {"markAboveTheLowest", "20", 10, 20, 20},
    {"markOfExpiredArticles", "3", 10, 3, 9}, {"markAboveTheHighest", "99", 10, 99, 99},
    {"noNumber", "x", 10, std::nullopt, 9},   {"hexNumber", "0x1F", 1, 31, 31},
    {"negativeMark", "-5", -10, -5, -5},
};

INSTANTIATE_TEST_SUITE_P(Marks, CopyMarksStartTest, ::testing::ValuesIn(startCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(CopyMarksTest, LowestNumberWithoutAMarkBelowItIsAnOverflow)
{
    // With no mark stored the start would be INT_MIN - 1, which an int cannot hold.
    EXPECT_THROW(marks.startMark("z/g", INT_MIN), IntegerOverflow);
}

// Holds near misses for the target "ziel": a longer name, a shorter one, and one where it stands
// only after the first slash.
const QByteArray manyMarks = "; kept\n[Groups]\nZiel/a=1\nziel/b=2\nziel2/c=3\nzie/l=4\nZIEL/c/d=5\nx/ziel/e=6\n"
                             "[Settings]\nziel=a\n";

TEST_F(CopyMarksTest, TargetsMarksIgnoreLetterCaseAndNoOtherTarget)
{
    writeIni(manyMarks);
    EXPECT_EQ(marks.keys(), (QByteArrayList{"Ziel/a", "ziel/b", "ziel2/c", "zie/l", "ZIEL/c/d", "x/ziel/e"}));
    // Keys come back in file order and in the file's spelling, not in that of the question.
    EXPECT_EQ(marks.keysOfTarget("zIEL"), (QByteArrayList{"Ziel/a", "ziel/b", "ZIEL/c/d"}));
    // "ziel/b" also begins with "zie", so the slash has to be part of the comparison.
    EXPECT_EQ(marks.keysOfTarget("zie"), (QByteArrayList{"zie/l"}));
    EXPECT_EQ(marks.keysOfTarget("y"), QByteArrayList());
}

TEST_F(CopyMarksTest, RemovesTheMarksTheFileFindsUnderTheKeys)
{
    writeIni(manyMarks);
    // Three keys are given but "nie/da" has no mark, so the count is of marks removed, not of keys
    // passed.
    EXPECT_EQ(marks.remove({"ZIEL/A", "ziel2/C", "nie/da"}), 2);
    // The section is written anew, at the file's end.
    EXPECT_EQ(iniBytes(), "; kept\n[Settings]\nziel=a\n[Groups]\nziel/b=2\nzie/l=4\nZIEL/c/d=5\nx/ziel/e=6\n");
}

TEST_F(CopyMarksTest, RemovingNoMarkLeavesTheFileAlone)
{
    writeIni(manyMarks);
    // Taken after writeIni, as there is no file to ask before it.
    const ino_t before = inode();
    EXPECT_EQ(marks.remove({"nie/da"}), 0);
    EXPECT_EQ(marks.remove({}), 0);
    EXPECT_EQ(iniBytes(), manyMarks);
    EXPECT_EQ(inode(), before);
}

} // namespace
