/*
 * Checks the INI layer on real files, mostly by comparing whole files byte for byte. Tables of
 * cases state the rules for reading, key names, numbers, writing, refusals and appending, and each
 * table runs through one parameterised test. The single tests look at what bytes alone do not
 * show: inode and time tell a write in place from a file written anew, and a second IniFile object
 * tells the disk from what the first one remembers. Outside changes, a full disk, missing
 * permissions and torn lines are staged with system calls. Every test works in a temporary folder
 * of its own.
 */
#include "ini/IniFile.h"

#include "platform/Error.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <functional>
#include <optional>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace std::literals;

namespace {

// Takes the length from the view, so the bytes behind a NUL are kept.
QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Escapes whatever is neither listed here nor a plain letter, digit or tilde, so a difference in
// line ends or odd bytes can be read in a failure message: CR LF shows as %0D%0A. The percent sign
// becomes %25, so different bytes never show alike and comparing the shown forms is as strict as
// comparing the bytes.
std::string shown(const QByteArray &bytes)
{
    return bytes.toPercentEncoding(" =[];,\"'#*.-_/").toStdString();
}

// Looks at the entry itself and not at what a link points to; the link test depends on that.
struct stat statOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// The names in a folder as the system gives them.
QByteArrayList nativeEntries(const QByteArray &folder)
{
    QByteArrayList names;
    // Goes past QDir, whose names are QStrings and cannot be relied on to keep a byte such as
    // \xFF. A folder that does not open gives an empty list.
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const struct dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    // readdir() promises no order, and the callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// The error text of a call, empty when it raised none.
QString errorOf(const std::function<void()> &call)
{
    // Only Error is caught; any other exception leaves this function and fails the test. An Error
    // with an empty text would look like success to the callers.
    try {
        call();
    } catch (const Error &error) {
        return error.text();
    }
    return QString();
}

// Gives a test its own folder and a path in it where no file exists until putFile() or a write
// makes one, so a test that wants a missing file simply does not call putFile().
class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void putFile(const QByteArray &bytes) const { putFile(path, bytes); }

    // A failed ASSERT leaves only this function and not the test that called it; the failure is
    // still recorded.
    static void putFile(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        // Truncating keeps the inode of a file that is already there, and with it the permission
        // bits.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    // Opens the file anew each time, so the result is what lies on the disk and not what an
    // IniFile object remembers.
    QByteArray fileBytes() const
    {
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        return in.readAll();
    }

    // Moves the file's times an hour back, so that any rewrite shows.
    void ageFile() const
    {
        // The two entries are the access and the modification time; the tests look at the second.
        const struct timeval past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), past), 0);
    }

    QStringList folderEntries() const
    {
        // Hidden entries count too, because the temporary files of a write have names that begin
        // with a dot.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The one message that a failed write, erase, section replacement or check for writability
    // gives for this path.
    QString writeErrorText() const { return QStringLiteral("Kann nicht nach %1 schreiben").arg(path); }

    // Must stay declared before path: members are initialised in this order, and path is built
    // from dir.
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/trovale.ini");
};

// ---------------------------------------------------------------- reading

struct ReadCase
{
    // Also serves as the test's name, so it must be unique in its table and hold nothing but
    // letters, digits and underscores.
    const char *label;
    // A view can hold NUL bytes, but only if the literal has the sv suffix; without it the text
    // would end at the first NUL.
    std::string_view file;
    std::string_view section;
    std::string_view key;
    std::optional<std::string_view> value; // none: the default
};

// GoogleTest finds this function by the type of its argument and prints the label instead of the
// raw bytes of the case.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.label;
}

// An empty value and a missing key are different results: "k=" gives the empty text, while nullopt
// stands for the default. Where a name comes twice the first one counts, also for sections: a key
// that only the second [S] holds is not found.
const ReadCase readCases[] = {
    {"plain", "[s]\nk=v\n", "s", "k", "v"},
    {"blanksAroundNameAndValue", "[s]\n \t k \t = \t v \v\f\n", "s", "k", "v"},
    {"splitsAtFirstEquals", "[s]\na = b = c \n", "s", "a", "b = c"},
    {"noCommentAtLineEnd", "[s]\nk=v ;x\n", "s", "k", "v ;x"},
    {"hashIsText", "[s]\n#k=v\n", "s", "#k", "v"},
    {"emptyValueIsNoDefault", "[s]\nk=\n", "s", "k", ""},
    {"missingKey", "[s]\nk=v\n", "s", "x", std::nullopt},
    {"missingSection", "[s]\nk=v\n", "t", "k", std::nullopt},
    {"emptyFile", "", "s", "k", std::nullopt},
    {"sectionAndKeyIgnoreCase", "[Settings]\nIntern.Archiv=v\n", "SETTINGS", "intern.archiv", "v"},
    {"nameAskedForIsTrimmed", "[s]\nk=v\n", " s\t", " k ", "v"},
    {"nonAsciiIgnoresCase", "[GRÜN]\nÄRGER=v\n", "grün", "ärger", "v"},
    {"undecodableNamesStayApart", "[s]\n\xFF=1\n\xFE=2\n", "s", "\xFE", "2"},
    {"undecodableNameIgnoresCaseOfItsLetters", "[s]\n\xC3\x84rger\xFF=1\n", "s", "\xC3\xA4RGER\xFF", "1"},
    {"headerTrimmedTextAfterIgnored", "  [ Main ] ;x\nk=v\n", "main", "k", "v"},
    {"headerNameUpToLastBracket", "[a]b]\nk=v\n", "a]b", "k", "v"},
    {"bracketWithoutCloseIsOrdinaryLine", "[s]\n[kaputt\nk=v\n", "s", "k", "v"},
    {"bracketWithoutCloseCanBeKey", "[s]\n[k=v\n", "s", "[k", "v"},
    {"commentIsNeverFound", "[s]\n;k=v\n", "s", ";k", std::nullopt},
    {"indentedCommentIsNeverFound", "[s]\n  ;k=v\n", "s", ";k", std::nullopt},
    {"lineWithoutEqualsIsNoKey", "[s]\nk\n", "s", "k", std::nullopt},
    {"emptyNameIsNoKey", "[s]\n=v\n", "s", "", std::nullopt},
    {"keyBeforeFirstHeaderBelongsNowhere", "k=v\n[s]\n", "s", "k", std::nullopt},
    {"firstOfTwoSectionsIsUsed", "[s]\nk=1\n[t]\n[S]\nk=2\nx=3\n", "s", "k", "1"},
    {"laterSectionOfSameNameIsNotRead", "[s]\nk=1\n[S]\nx=3\n", "s", "x", std::nullopt},
    {"firstOfTwoKeysIsUsed", "[s]\nk=1\nK=2\n", "s", "k", "1"},
    {"doubleQuotesRemoved", "[s]\nk=\" a \"\n", "s", "k", " a "},
    {"singleQuotesRemoved", "[s]\nk='a'\n", "s", "k", "a"},
    {"unmatchedQuotesKept", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
    {"loneQuoteKept", "[s]\nk=\"\n", "s", "k", "\""},
    {"quotesOnlyGiveEmptyText", "[s]\nk=\"\"\n", "s", "k", ""},
    {"byteOrderMarkSkipped", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
    {"nulEndsValue", "[s]\nk=ab\0cd\n"sv, "s", "k", "ab"},
    {"nulEndsKeyName", "[s]\nk\0x=v\n"sv, "s", "k", "v"},
    {"nulEndsSectionName", "[s\0x]\nk=v\n"sv, "s", "k", "v"},
    {"crLfLineEnds", "[s]\r\nk=v\r\n", "s", "k", "v"},
    {"crLineEnds", "[s]\rk=v\r", "s", "k", "v"},
    {"mixedLineEnds", "[t]\rx=1\r\n[s]\nk=v", "s", "k", "v"},
    {"noFinalLineBreak", "[s]\nk=v", "s", "k", "v"},
    {"bytesAbove127AsTheyStand", "[s]\nk=\xC4\xE4 \xFF\n", "s", "k", "\xC4\xE4 \xFF"},
};

// Joins the temporary folder with the parameter. WithParamInterface suffices here, since
// IniFileTest already derives from ::testing::Test and TestWithParam would bring that base in a
// second time.
class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(IniReadTest, ReadsValueOrDefault)
{
    const ReadCase &c = GetParam();
    putFile(bytesOf(c.file));
    const IniFile ini(path);
    // No case holds this text as a value, so getting it back can only mean that the key was not
    // found.
    const QByteArray expected = c.value ? bytesOf(*c.value) : QByteArrayLiteral("<default>");
    EXPECT_EQ(shown(ini.readText(bytesOf(c.section), bytesOf(c.key), "<default>")), shown(expected));
}

// The label becomes the end of the test's name, as in Rules/IniReadTest.ReadsValueOrDefault/plain,
// so a single rule can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Rules, IniReadTest, ::testing::ValuesIn(readCases),
                         [](const auto &info) { return std::string(info.param.label); });

// All three kinds of read have to cope without a file, and none of them may make one.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndCreatesNothing)
{
    const IniFile ini(path);
    EXPECT_EQ(ini.readText("Settings", "k", "d"), "d");
    EXPECT_TRUE(ini.readKeyNames("Settings").isEmpty());
    EXPECT_EQ(ini.readNumber("Groups", "k", 7), 7);
    EXPECT_FALSE(QFile::exists(path));
}

// Reading is lenient here and raises nothing; PathThatIsAFolderRaisesWriteError holds the other
// half, where a write to the same path must fail.
TEST_F(IniFileTest, FolderAsFileGivesDefaults)
{
    ASSERT_TRUE(QDir().mkpath(path));
    const IniFile ini(path);
    EXPECT_EQ(ini.readText("s", "k", "d"), "d");
    EXPECT_TRUE(ini.readKeyNames("s").isEmpty());
}

TEST_F(IniFileTest, LongValueIsReadWhole)
{
    // The closing x differs from the repeated part, so it marks the true end of the value.
    const QByteArray value = QByteArray("de.test,").repeated(500) + "x"; // 4001 characters
    putFile("[Settings]\nziel=" + value + "\n");
    EXPECT_EQ(IniFile(path).readText("Settings", "ziel", ""), value);
}

// ---------------------------------------------------------------- key names

struct KeyNamesCase
{
    const char *label;
    std::string_view file;
    std::string_view section;
    // Names in file order and in the file's spelling, repeats included. A section without keys and
    // a missing section both give an empty list, so a caller cannot tell them apart.
    QByteArrayList names;
};

void PrintTo(const KeyNamesCase &c, std::ostream *os)
{
    *os << c.label;
}

// A line gives a name only if it has a "=" with something other than blanks before it and is no
// comment. The lookup of the section follows readText(): c in the second [s] is left out here
// because it could not be read either.
const KeyNamesCase keyNamesCases[] = {
    {"fileOrderAndSpelling", "[s]\nZ=1\na=2\nM.x=3\n", "S", {"Z", "a", "M.x"}},
    {"trimmedDuplicatesRepeated", "[s]\n  k  = 1\nK=2\nk=3\n", "s", {"k", "K", "k"}},
    {"commentsAndPlainLinesLeftOut", "[s]\n;c=1\nlose\n\nk=2\n[kaputt\n", "s", {"k"}},
    {"emptyNameLeftOut", "[s]\n=1\nk=2\n", "s", {"k"}},
    {"onlyFirstSection", "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", "s", {"a"}},
    {"sectionEndsAtNextHeader", "[s]\na=1\n[t]\nb=2\n", "t", {"b"}},
    {"emptySection", "[s]\n[t]\nb=2\n", "s", {}},
    {"missingSection", "[s]\na=1\n", "x", {}},
    {"headerAfterByteOrderMark", "\xEF\xBB\xBF[s]\r\na=1\r\n", "s", {"a"}},
};

class IniKeyNamesTest : public IniFileTest, public ::testing::WithParamInterface<KeyNamesCase>
{
};

TEST_P(IniKeyNamesTest, ListsKeyNames)
{
    putFile(bytesOf(GetParam().file));
    // Compares the lists as a whole, so order and repeats count as well.
    EXPECT_EQ(IniFile(path).readKeyNames(bytesOf(GetParam().section)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniKeyNamesTest, ::testing::ValuesIn(keyNamesCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(IniFileTest, KeyNamesBeyondEightKilobytesAreReadWhole)
{
    QByteArray file = "[Settings]\n";
    QByteArrayList names;
    // The names alone take 14890 bytes: 1000 times the 12 of "intern.ziel." and 2890 digits.
    for (int i = 0; i < 1000; ++i) {
        names.append("intern.ziel." + QByteArray::number(i));
        file += names.last() + "=de.test\n";
    }
    putFile(file);
    EXPECT_EQ(IniFile(path).readKeyNames("Settings"), names);
}

// ---------------------------------------------------------------- numbers

struct NumberCase
{
    // A plain C string, so a case in this table cannot hold a NUL.
    const char *text;
    std::optional<qint32> number; // none: does not convert
};

// These cases have no label, so the text itself is printed, in quotes that make its blanks
// visible.
void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

// Hex digits are taken as a 32-bit pattern: $FFFFFFFF gives -1 and 0x80000000 the smallest number.
// Leading zeros do not count towards the length, so $000000000001 passes with twelve digits while
// $100000000 fails with nine. A sign goes with decimal digits only, and blanks may stand in front
// but not behind.
const NumberCase numberCases[] = {
    {"0", 0},
    {"1503", 1503},
    {"-1", -1},
    {"+42", 42},
    {"-0", 0},
    {"007", 7},
    {"  12", 12},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"0000000002147483647", INT_MAX},
    {"0x1F", 31},
    {"0X1f", 31},
    {"$1f", 31},
    {"$1F", 31},
    {"  $10", 16},
    {"0x7FFFFFFF", INT_MAX},
    {"$FFFFFFFF", -1},
    {"0x80000000", INT_MIN},
    {"$000000000001", 1},
    {"$0", 0},
    {"", std::nullopt},
    {"0x", std::nullopt},
    {"0X", std::nullopt},
    {"$", std::nullopt},
    {"12abc", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"+$10", std::nullopt},
    {"-$10", std::nullopt},
    {" 12 ", std::nullopt},
    {"12 ", std::nullopt},
    {"\t12", std::nullopt},
    {"1 2", std::nullopt},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$100000000", std::nullopt},
    {"0x1FFFFFFFF", std::nullopt},
    {"$1g", std::nullopt},
    {"0x-1", std::nullopt},
    {" 0x10", std::nullopt}, // the prefix is taken as "$" only at the very start
    {"$ 10", std::nullopt},
    {"1e3", std::nullopt},
    {"--1", std::nullopt},
};

class IniNumberTest : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(IniNumberTest, ConvertsByTheNumberRules)
{
    const NumberCase &c = GetParam();
    // No case in the table converts to this number, so a value stored before a failure would show.
    qint32 number = 12345;
    const bool converted = parseIniNumber(c.text, &number);
    // Has to stop the test on a mismatch: if the conversion succeeded where the case expects none,
    // *c.number below would read an empty optional.
    ASSERT_EQ(converted, c.number.has_value()) << '"' << c.text << '"';
    if (converted)
        EXPECT_EQ(number, *c.number) << '"' << c.text << '"';
    else
        EXPECT_EQ(number, 12345) << "a failed conversion leaves the number alone";
}

// No name generator here, since texts such as "$1f" are no valid test names; the cases are
// numbered in table order.
INSTANTIATE_TEST_SUITE_P(Rules, IniNumberTest, ::testing::ValuesIn(numberCases));

// The text is read first, with blanks trimmed and quotes removed, and converted afterwards. That
// is why "$1f" in quotes gives 31.
TEST_F(IniFileTest, ReadNumberGoesThroughTheTextRules)
{
    putFile("[Groups]\nblank= 12 \nquoted=\" 12 \"\nhex=\"$1f\"\nempty=\nword=elf\nmin=-2147483648\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readNumber("groups", "blank", -5), 12);  // the line's blanks are trimmed
    EXPECT_EQ(ini.readNumber("groups", "quoted", -5), -5); // the quotes keep the trailing blank
    EXPECT_EQ(ini.readNumber("groups", "hex", -5), 31);
    // The key is found with an empty text, which does not convert; the missing key below reaches
    // the same default without finding anything.
    EXPECT_EQ(ini.readNumber("groups", "empty", -5), -5);
    EXPECT_EQ(ini.readNumber("groups", "word", -5), -5);
    EXPECT_EQ(ini.readNumber("groups", "min", -5), INT_MIN);
    EXPECT_EQ(ini.readNumber("groups", "missing", -5), -5);
}

TEST_F(IniFileTest, WriteNumberWritesDecimalText)
{
    IniFile ini(path);
    // Each write after the first finds the key already there, so five writes leave one line with
    // the last value. INT_MIN stands last because its magnitude does not fit a 32-bit number.
    for (const qint32 number : {0, 88, -1, INT_MAX, INT_MIN})
        ini.writeNumber("Groups", "a/b", number);
    EXPECT_EQ(shown(fileBytes()), shown("[Groups]\na/b=-2147483648\n"));
    EXPECT_EQ(IniFile(path).readNumber("Groups", "a/b", 0), INT_MIN);
}

// ---------------------------------------------------------------- writing

enum class Op { Write, Erase };

struct WriteCase
{
    const char *label;
    std::optional<std::string_view> before; // none: no file
    // With Erase only the section is used; key and value are left empty in those cases.
    Op op;
    std::string_view section;
    std::string_view key;
    std::string_view value;
    // The whole file after the call, so a case also shows which bytes must stay as they were.
    std::string_view after;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.label;
}

// A new key goes behind the last line of its section that is not blank: in
// newKeyAfterLastNonBlankLine z=3 lands after ";c" and before the blank line. A new line takes the
// line end of the file's first line, even if the line before it ends differently, whereas a
// changed line keeps its own. A value is put in quotes when reading would otherwise trim it or
// strip its own quotes.
const WriteCase writeCases[] = {
    // missing file, section, key
    {"newFile", std::nullopt, Op::Write, "Settings", "ziel", "a,b", "[Settings]\nziel=a,b\n"},
    {"emptyFile", "", Op::Write, "s", "k", "v", "[s]\nk=v\n"},
    {"newSectionAtEnd", "[a]\nx=1\n\n", Op::Write, "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
    {"newSectionNameTrimmed", "", Op::Write, " b\t", "y", "2", "[b]\ny=2\n"},
    {"newKeyAfterLastNonBlankLine", "[a]\nx=1\n\n;c\n\n[b]\ny=2\n", Op::Write, "a", "z", "3",
     "[a]\nx=1\n\n;c\nz=3\n\n[b]\ny=2\n"},
    {"newKeyInEmptySection", "[a]\n\n[b]\n", Op::Write, "A", "z", "3", "[a]\nz=3\n\n[b]\n"},
    {"newKeyAfterPlainLine", "[a]\nlose\n[kaputt\n", Op::Write, "a", "z", "3", "[a]\nlose\n[kaputt\nz=3\n"},
    {"commentIsNoKey", "[a]\n;x=1\n", Op::Write, "a", "x", "2", "[a]\n;x=1\nx=2\n"},
    {"keyBeforeHeaderIsNoKey", "x=0\n[a]\n", Op::Write, "a", "x", "1", "x=0\n[a]\nx=1\n"},
    // existing key
    {"keyKeepsPlaceAndSpelling", "[Sec]\n  Name = alt  \nz=1\n", Op::Write, "SEC", "NAME", "neu",
     "[Sec]\nName=neu\nz=1\n"},
    {"emptyValueKeepsKey", "[a]\nx=1\n", Op::Write, "a", "x", "", "[a]\nx=\n"},
    {"firstOfTwoKeys", "[a]\nx=1\nX=2\n", Op::Write, "a", "x", "3", "[a]\nx=3\nX=2\n"},
    {"firstOfTwoSections", "[a]\nx=1\n[b]\n[A]\nx=9\n", Op::Write, "a", "x", "2", "[a]\nx=2\n[b]\n[A]\nx=9\n"},
    {"newKeyInFirstOfTwoSections", "[a]\nx=1\n[A]\nx=9\n", Op::Write, "a", "y", "2",
     "[a]\nx=1\ny=2\n[A]\nx=9\n"},
    {"headerWithTrailingText", "  [ Main ] ;x\nk=1\n", Op::Write, "main", "k", "2", "  [ Main ] ;x\nk=2\n"},
    {"headerNameUpToLastBracket", "[a]b]\nk=1\n", Op::Write, "a]b", "k", "2", "[a]b]\nk=2\n"},
    {"nulEndsKeyName", "[a]\nx\0y=1\n"sv, Op::Write, "a", "x", "2", "[a]\nx=2\n"},
    {"valueWrittenAsGiven", "[a]\n", Op::Write, "a", "k", "v ;x = #y", "[a]\nk=v ;x = #y\n"},
    {"bytesAbove127", "", Op::Write, "s", "\xC4rger", "\xE4\xFF", "[s]\n\xC4rger=\xE4\xFF\n"},
    // values that would read back changed are quoted
    {"valueWithOuterBlanksQuoted", "[a]\n", Op::Write, "a", "k", " v\t", "[a]\nk=\" v\t\"\n"},
    {"quotedValueQuotedAgain", "[a]\n", Op::Write, "a", "k", "'v'", "[a]\nk=\"'v'\"\n"},
    {"unmatchedQuotesNotQuoted", "[a]\n", Op::Write, "a", "k", "\"v'", "[a]\nk=\"v'\n"},
    // writing the held value changes nothing
    {"heldValueUntouched", "[a]\n  x = 1  \r\n", Op::Write, "A", "X", "1", "[a]\n  x = 1  \r\n"},
    {"heldQuotedValueUntouched", "[a]\nx=\"1\"\n", Op::Write, "a", "x", "1", "[a]\nx=\"1\"\n"},
    {"heldEmptyValueUntouched", "[a]\nx=\n", Op::Write, "a", "x", "", "[a]\nx=\n"},
    // line ends
    {"crLfKept", "[a]\r\nx=1\r\n", Op::Write, "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
    {"crLfNewSection", "[a]\r\nx=1\r\n", Op::Write, "b", "y", "2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
    {"crOnly", "[a]\rx=1\r", Op::Write, "a", "x", "22", "[a]\rx=22\r"},
    {"firstLineEndUsed", "[a]\nx=1\r\n", Op::Write, "a", "y", "2", "[a]\nx=1\r\ny=2\n"},
    {"ownLineEndKept", "[a]\nx=1\r\ny=1\n", Op::Write, "a", "x", "2", "[a]\nx=2\r\ny=1\n"},
    {"noFinalBreakNewKey", "[a]\r\nx=1", Op::Write, "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
    {"noFinalBreakNewSection", "[a]\nx=1", Op::Write, "b", "y", "2", "[a]\nx=1\n[b]\ny=2\n"},
    {"noFinalBreakAfterHeader", "[a]", Op::Write, "a", "x", "1", "[a]\nx=1\n"},
    {"noFinalBreakChangedKey", "[a]\nx=1", Op::Write, "a", "x", "22", "[a]\nx=22"},
    {"singleLineUsesLf", "; nur ein Kommentar", Op::Write, "a", "x", "1", "; nur ein Kommentar\n[a]\nx=1\n"},
    // byte order mark
    {"byteOrderMarkKept", "\xEF\xBB\xBF[a]\r\nx=1\r\n", Op::Write, "a", "x", "2", "\xEF\xBB\xBF[a]\r\nx=2\r\n"},
    {"byteOrderMarkOnly", "\xEF\xBB\xBF", Op::Write, "a", "x", "2", "\xEF\xBB\xBF[a]\nx=2\n"},
    // everything else stays byte for byte
    {"otherLinesUntouched", "; Kopf \r\n\r\n[Settings]\r\n ziel = a \r\n\t; c\r\n[Groups]\r\nziel/a=5\r\n",
     Op::Write, "Groups", "ziel/a", "7",
     "; Kopf \r\n\r\n[Settings]\r\n ziel = a \r\n\t; c\r\n[Groups]\r\nziel/a=7\r\n"},
    // erase section
    {"eraseWithCommentsAndBlanks", "[a]\nx=1\n;c\n\n[b]\ny=2\n", Op::Erase, "A", "", "", "[b]\ny=2\n"},
    {"eraseLast", "[a]\nx=1\n[b]\ny=2", Op::Erase, "b", "", "", "[a]\nx=1\n"},
    {"eraseKeepsLinesBeforeHeader", "; kopf\n[a]\nx=1\n", Op::Erase, "a", "", "", "; kopf\n"},
    {"eraseFirstOfTwo", "[a]\nx=1\n[b]\n[a]\nx=2\n", Op::Erase, "a", "", "", "[b]\n[a]\nx=2\n"},
    {"eraseMissing", "[a]\nx=1\n", Op::Erase, "b", "", "", "[a]\nx=1\n"},
    {"eraseKeepsByteOrderMark", "\xEF\xBB\xBF[a]\r\nx=1\r\n", Op::Erase, "a", "", "", "\xEF\xBB\xBF"},
    {"eraseEndsAtBrokenHeader", "[a]\n[kaputt\nx=1\n[b]\n", Op::Erase, "a", "", "", "[b]\n"},
};

class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(IniWriteTest, GivesTheseBytes)
{
    const WriteCase &c = GetParam();
    if (c.before)
        putFile(bytesOf(*c.before));
    // For a case without a file the object starts on a path where nothing exists.
    IniFile ini(path);
    // Has to be asked before the write, since afterwards the file holds the value in every write
    // case. For Erase the question is skipped.
    const bool held = c.op == Op::Write && ini.holds(bytesOf(c.section), bytesOf(c.key), bytesOf(c.value));
    if (c.op == Op::Write)
        ini.writeText(bytesOf(c.section), bytesOf(c.key), bytesOf(c.value));
    else
        ini.eraseSection(bytesOf(c.section));
    EXPECT_EQ(shown(fileBytes()), shown(bytesOf(c.after)));
    if (c.op == Op::Write) {
        // Unchanged bytes and a held value must go together; a missing file holds nothing, so
        // newFile expects false.
        EXPECT_EQ(held, c.before && *c.before == c.after) << "holds() tells beforehand whether the write changes the file";
        // A fresh object reads from the disk. A value stored in quotes must come back without
        // them, as " v\t" does.
        EXPECT_EQ(shown(IniFile(path).readText(bytesOf(c.section), bytesOf(c.key), "<default>")),
                  shown(bytesOf(c.value)));
    }
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("trovale.ini")}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Rules, IniWriteTest, ::testing::ValuesIn(writeCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(IniFileTest, EraseOfMissingFileCreatesNothing)
{
    // Here the folder is missing as well. An erase that finds nothing to erase is no error, while
    // a write to such a path raises one.
    IniFile(dir.path() + QStringLiteral("/fehlt/trovale.ini")).eraseSection("Settings");
    IniFile(path).eraseSection("Settings");
    EXPECT_TRUE(folderEntries().isEmpty());
}

// Replacing a section gives the bytes of an erase followed by one write per
// key, but in a single write that refuses the whole change up front.
TEST_F(IniFileTest, ReplaceSectionGivesEraseThenWritesInOneGo)
{
    const QByteArray original = "; Kopf\r\n[Settings]\r\nalt=x\r\n\r\n[Groups]\r\nalt/de.x=4\r\n";
    // b.ziel comes twice: its second value replaces the first where it stands, so b.ziel=at.* is
    // listed before leer.
    const QList<QPair<QByteArray, QByteArray>> entries = {{"b.ziel", "de.*,;de.x"}, {"leer", ""}, {"b.ziel", "at.*"}};

    putFile(original);
    IniFile sequential(path);
    // Removes [Settings] from the middle, so the first write after it makes the section anew
    // behind [Groups].
    sequential.eraseSection("Settings");
    for (const auto &[key, value] : entries)
        sequential.writeText("Settings", key, value);
    const QByteArray expected = fileBytes();
    // Pins the sequential result to fixed bytes, so that the two ways cannot both go wrong in the
    // same manner unnoticed.
    EXPECT_EQ(expected, QByteArray("; Kopf\r\n[Groups]\r\nalt/de.x=4\r\n[Settings]\r\nb.ziel=at.*\r\nleer=\r\n"));

    // Both ways must start from the same bytes.
    putFile(original);
    IniFile(path).replaceSection("Settings", entries);
    EXPECT_EQ(fileBytes(), expected);
}

// Files where the section comes back after the erase, as a later duplicate
// that already holds some of the keys: their lines stay as written.
class ReplaceSectionTest : public IniFileTest, public ::testing::WithParamInterface<std::string_view>
{
};

TEST_P(ReplaceSectionTest, GivesTheBytesOfEraseThenWrites)
{
    const QByteArray original = bytesOf(GetParam());
    // No file in the table holds neu, so it adds a line each time. The first file already holds in
    // with an empty value, the second holds k as "x" in quotes, and the third holds both with
    // blanks around them; these lines must not be rewritten in plain form.
    const QList<QPair<QByteArray, QByteArray>> entries = {{"in", ""}, {"k", "x"}, {"neu", "1"}};

    putFile(original);
    IniFile sequential(path);
    // Takes away only the first [Groups]; the duplicate behind it then becomes the section that
    // the writes find.
    sequential.eraseSection("Groups");
    for (const auto &[key, value] : entries)
        sequential.writeText("Groups", key, value);
    const QByteArray expected = fileBytes();

    putFile(original);
    IniFile(path).replaceSection("Groups", entries);
    EXPECT_EQ(shown(fileBytes()), shown(expected));
}

// The sv suffix is needed for the first file, whose key name has a NUL behind it.
INSTANTIATE_TEST_SUITE_P(HeldValues, ReplaceSectionTest,
                         ::testing::Values("[Groups]\n[Groups]\nin\0=\n"sv,
                                           "[Groups]\na=1\n[GROUPS]\nk=\"x\"\n"sv,
                                           "[Groups]\n[groups]\n  in =  \nk = x \n"sv));

TEST_F(IniFileTest, ReplaceSectionWithARefusedKeyLeavesTheFile)
{
    const QByteArray original = "[Settings]\nalt=x\n[Groups]\nalt/de.x=4\n";
    for (const QByteArray &badKey : {QByteArray(""), QByteArray(";x"), QByteArray("a=b")}) {
        putFile(original);
        IniFile ini(path);
        try {
            // The valid entry stands before the refused one. If the keys were checked only while
            // writing, the section would already be erased and gut added when the error came.
            ini.replaceSection("Settings", {{"gut", "de.a"}, {badKey, "de.b"}});
            ADD_FAILURE() << "no error for key " << badKey.constData();
        } catch (const Error &error) {
            EXPECT_EQ(error.text(), writeErrorText());
        }
        EXPECT_EQ(fileBytes(), original);
    }
}

TEST_F(IniFileTest, HeldValueDoesNotRewriteTheFile)
{
    putFile("[Groups]\nz/a=5\n");
    ageFile();
    const struct stat before = statOf(path);
    IniFile ini(path);
    // Section and key are spelled differently from the file, once as a number and once as text;
    // both calls still have to recognise the held 5.
    ini.writeNumber("Groups", "Z/A", 5);
    ini.writeText("groups", "z/a", "5");
    const struct stat after = statOf(path);
    // A file written anew gets another inode, and a write in place keeps the inode but moves the
    // time, so both are compared.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(IniFileTest, WrittenFileKeepsPermissionBits)
{
    putFile("[a]\nx=1\n");
    // An unusual mode: others may read but the group may not, so bits taken from a common umask
    // would differ.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    IniFile ini(path);
    ini.writeText("a", "y", "22");
    ini.writeText("a", "x", "2"); // may go in place
    EXPECT_EQ(statOf(path).st_mode & 07777, 0604u);
    EXPECT_EQ(fileBytes(), "[a]\nx=2\ny=22\n");
}

TEST_F(IniFileTest, NewFileGetsModeFromUmask)
{
    // A new file asks for 0666, and 027 takes away the group's write bit and all bits of others,
    // which leaves 0640. The umask belongs to the whole process, hence it is put back directly
    // after the write.
    const mode_t old = ::umask(027);
    IniFile(path).writeText("a", "x", "1");
    ::umask(old);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, LinkStaysLinkAndTargetGetsTheChange)
{
    const QString target = dir.path() + QStringLiteral("/echt.ini");
    putFile(target, "[a]\nx=1\n");
    ASSERT_TRUE(QFile::link(target, path));
    // The new value is longer than the old one, so it does not fit in place. The file written anew
    // must take the place of the target and not of the link.
    IniFile(path).writeText("a", "x", "22");
    EXPECT_TRUE(S_ISLNK(statOf(path).st_mode));
    EXPECT_EQ(fileBytes(), "[a]\nx=22\n");
}

// ---------------------------------------------------------------- the configuration file

const QByteArray workedExample = "[Settings]\n"
                                 "intern.sammlung=de.test,at.test\n"
                                 "intern.archiv=de.comp.os.misc\n"
                                 "[Groups]\n"
                                 "intern.sammlung/de.test=1503\n"
                                 "intern.sammlung/at.test=88\n"
                                 "intern.archiv/de.comp.os.misc=240\n";

TEST_F(IniFileTest, WorkedExampleReadsAndWritesBack)
{
    putFile(workedExample);
    IniFile ini(path);
    const QByteArrayList targets = ini.readKeyNames("Settings");
    ASSERT_EQ(targets, (QByteArrayList{"intern.sammlung", "intern.archiv"}));
    EXPECT_EQ(ini.readText("Settings", "intern.sammlung", ""), "de.test,at.test");
    EXPECT_EQ(ini.readText("Settings", "intern.archiv", ""), "de.comp.os.misc");
    EXPECT_EQ(ini.readNumber("Groups", "intern.sammlung/de.test", -1), 1503);
    EXPECT_EQ(ini.readNumber("Groups", "intern.sammlung/at.test", -1), 88);
    EXPECT_EQ(ini.readNumber("Groups", "intern.archiv/de.comp.os.misc", -1), 240);

    // Saved unchanged: [Settings] is erased and written anew, [Groups] stays.
    ini.eraseSection("Settings");
    // Finds no [Settings] any more and adds the section at the end. The second write then goes
    // below this key, so the order of the targets is kept.
    ini.writeText("Settings", "intern.sammlung", "de.test,at.test");
    ini.writeText("Settings", "intern.archiv", "de.comp.os.misc");
    EXPECT_EQ(fileBytes(), "[Groups]\n"
                           "intern.sammlung/de.test=1503\n"
                           "intern.sammlung/at.test=88\n"
                           "intern.archiv/de.comp.os.misc=240\n"
                           "[Settings]\n"
                           "intern.sammlung=de.test,at.test\n"
                           "intern.archiv=de.comp.os.misc\n");
}

TEST_F(IniFileTest, HandEditedSourceListIsReturnedAsItStands)
{
    putFile("[Settings]\r\nintern.sammlung=De.Test , AT.Test,,de.comp.os.misc\r\n");
    // To this layer the source list is plain text: the case of letters, the blanks round a comma
    // and the empty item between two commas all stay.
    EXPECT_EQ(IniFile(path).readText("Settings", "intern.sammlung", ""), "De.Test , AT.Test,,de.comp.os.misc");
}

TEST_F(IniFileTest, EmptySourceListWritesKeyWithNothingAfterEquals)
{
    IniFile ini(path);
    ini.writeText("Settings", "Intern.Leer", "");
    EXPECT_EQ(fileBytes(), "[Settings]\nIntern.Leer=\n");
    EXPECT_EQ(ini.readKeyNames("Settings"), QByteArrayList{"Intern.Leer"});
    // The key exists, so its empty value must come back and not the default "d".
    EXPECT_EQ(ini.readText("Settings", "Intern.Leer", "d"), "");
}

// ---------------------------------------------------------------- outside changes

struct OutsideChange
{
    const char *label;
    // Makes the file begin with the given bytes. Each kind leaves another trace for the object to
    // notice: size, inode or time.
    std::function<void(const QString &path, const QByteArray &bytes)> apply;
};

void PrintTo(const OutsideChange &c, std::ostream *os)
{
    *os << c.label;
}

// Opens without truncating, so an existing file keeps its inode. A missing file is created, which
// replaceByRename() needs.
void replaceInPlace(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    ASSERT_EQ(out.write(bytes), bytes.size());
    // Cuts off the old tail when the new bytes are fewer.
    ASSERT_TRUE(out.resize(bytes.size()));
}

// The new file is made while the old one still exists, so the path ends up with a different inode
// even if the size is the same.
void replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString other = path + QStringLiteral(".neu");
    replaceInPlace(other, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
}

// Sets access and modification time to the nanosecond, so a time read by statOf() can be put back
// exactly.
void setModified(const QString &path, struct timespec modified)
{
    const struct timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Same size and inode; only the time tells.
void replaceInPlaceLater(const QString &path, const QByteArray &bytes)
{
    // Read before the bytes change, because the write itself moves the time to now. One second
    // more then surely differs from the time that the object has seen.
    struct timespec modified = statOf(path).st_mtim;
    replaceInPlace(path, bytes);
    modified.tv_sec += 1;
    setModified(path, modified);
}

const OutsideChange outsideChanges[] = {
    {"otherSize", [](const QString &p, const QByteArray &b) { replaceInPlace(p, b + "\n"); }},
    {"rename", replaceByRename},
    {"sameSizeLater", replaceInPlaceLater},
};

class IniOutsideChangeTest : public IniFileTest, public ::testing::WithParamInterface<OutsideChange>
{
};

TEST_P(IniOutsideChangeTest, NextCallSeesIt)
{
    putFile("[Groups]\nz/a=10\nz/b=20\n");
    IniFile ini(path);
    // Lets the object see the old bytes first; without this read the later one would have nothing
    // stale to return.
    ASSERT_EQ(ini.readNumber("Groups", "z/a", 0), 10);
    GetParam().apply(path, "[Groups]\nz/a=11\nz/b=20\n");
    EXPECT_EQ(ini.readNumber("Groups", "z/a", 0), 11);
}

TEST_P(IniOutsideChangeTest, NextWriteKeepsIt)
{
    putFile("[Groups]\nz/a=10\nz/b=20\n");
    IniFile ini(path);
    // The object's own write comes first here, so the outside change must also be noticed against
    // the state that this write left behind.
    ini.writeNumber("Groups", "z/b", 21);
    GetParam().apply(path, "[Groups]\nz/a=11\nz/b=21\n");
    // Writing from remembered bytes would bring z/a=10 back and lose the change.
    ini.writeNumber("Groups", "z/b", 22);
    const QByteArray expected = "[Groups]\nz/a=11\nz/b=22\n";
    // Only the beginning is compared, since the otherSize kind leaves one more line end behind it.
    EXPECT_EQ(fileBytes().left(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, IniOutsideChangeTest, ::testing::ValuesIn(outsideChanges),
                         [](const auto &info) { return std::string(info.param.label); });

// A change within the tick of the file system's clock that gave the file its
// time keeps size, inode and time. A file whose time lies ahead of our clock
// (written by a machine whose clock runs ahead) is always in that tick.
TEST_F(IniFileTest, SameStampChangeWithinTheClockTickIsSeen)
{
    putFile("[Groups]\nz/a=10\nz/b=20\n");
    const struct timespec ahead = {::time(nullptr) + 3600, 500};
    setModified(path, ahead);
    IniFile ini(path);
    ASSERT_EQ(ini.readNumber("Groups", "z/a", 0), 10);
    // The value keeps its length, the write goes to the same inode, and the time is put back
    // below, so none of the three signs differs from what the object has seen.
    replaceInPlace(path, "[Groups]\nz/a=11\nz/b=20\n");
    setModified(path, ahead);
    EXPECT_EQ(ini.readNumber("Groups", "z/a", 0), 11);
    // The same once more, with a write as the next call: it must look at the bytes before it
    // changes them, or z/a would return to 11.
    replaceInPlace(path, "[Groups]\nz/a=12\nz/b=20\n");
    setModified(path, ahead);
    ini.writeNumber("Groups", "z/b", 21);
    EXPECT_EQ(fileBytes(), "[Groups]\nz/a=12\nz/b=21\n");
}

// ---------------------------------------------------------------- failures

struct RefusedCase
{
    const char *label;
    std::string_view section;
    std::string_view key;
    std::string_view value;
    IniRefusal reason; // of the key, else of the value; None for the section's
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.label;
}

// Each case has one fault. The value "v\n[b]" shows what is at stake: written as it stands, it
// would add a section header to the file. A fault of the section gives None, since neither refusal
// function is handed the section.
const RefusedCase refusedCases[] = {
    {"emptyKey", "a", "", "v", IniRefusal::Empty},
    {"keyWithEquals", "a", "k=x", "v", IniRefusal::EqualsSign},
    {"keyStartsWithBracket", "a", "[k]", "v", IniRefusal::LeadingBracket},
    {"keyStartsWithSemicolon", "a", ";k", "v", IniRefusal::LeadingSemicolon},
    {"keyLeadingBlank", "a", " k", "v", IniRefusal::OuterBlanks},
    {"keyTrailingTab", "a", "k\t", "v", IniRefusal::OuterBlanks},
    {"keyWithLf", "a", "k\nx", "v", IniRefusal::LineBreak},
    {"keyWithNul", "a", "k\0x"sv, "v", IniRefusal::Nul},
    {"valueWithCr", "a", "k", "v\rx", IniRefusal::LineBreak},
    {"valueWithLf", "a", "k", "v\n[b]", IniRefusal::LineBreak},
    {"valueWithNul", "a", "k", "v\0x"sv, IniRefusal::Nul},
    {"sectionWithLf", "a\nb", "k", "v", IniRefusal::None},
    {"sectionWithNul", "a\0b"sv, "k", "v", IniRefusal::None},
};

class IniRefusedTest : public IniFileTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(IniRefusedTest, RaisesWriteErrorAndLeavesFile)
{
    const RefusedCase &c = GetParam();
    const QByteArray before = "[a]\r\nk=alt\r\n";
    putFile(before);
    IniFile ini(path);
    // Whatever the reason, the write raises the same message with the path; the reason itself is
    // to be had from iniKeyRefusal() and iniValueRefusal().
    EXPECT_EQ(errorOf([&] { ini.writeText(bytesOf(c.section), bytesOf(c.key), bytesOf(c.value)); }),
              writeErrorText());
    EXPECT_EQ(shown(fileBytes()), shown(before));
}

// The reason a caller can show before the write is the one that makes the
// write refuse the key or the value.
TEST_P(IniRefusedTest, RefusalNamesTheReasonOfTheWrite)
{
    const RefusedCase &c = GetParam();
    const IniRefusal ofKey = iniKeyRefusal(bytesOf(c.key));
    const IniRefusal ofValue = iniValueRefusal(bytesOf(c.value));
    // The key's reason goes before the value's. For the two section cases both are None.
    EXPECT_EQ(ofKey != IniRefusal::None ? ofKey : ofValue, c.reason);
}

TEST_F(IniFileTest, WritableKeyAndValueHaveNoRefusal)
{
    // A bracket or semicolon is refused only at the start of a key, so "k]" and "x;y" pass, as
    // does a blank inside.
    for (const QByteArray key : {"k", "de.comp.x", "a b", "k]", "x;y", "\xc3\x84"})
        EXPECT_EQ(iniKeyRefusal(key), IniRefusal::None) << key.constData();
    // Outer blanks and quotes are no ground for refusal in a value, because the write quotes such
    // values. An equals sign is fine too, as a line is split at its first one.
    for (const QByteArray value : {"", " v ", "a,b", ";de.*", "\"q\"", "=x"})
        EXPECT_EQ(iniValueRefusal(value), IniRefusal::None) << value.constData();
}

INSTANTIATE_TEST_SUITE_P(Rules, IniRefusedTest, ::testing::ValuesIn(refusedCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(IniFileTest, MissingFolderRaisesWriteErrorWithPath)
{
    const QString missing = dir.path() + QStringLiteral("/fehlt/trovale.ini");
    IniFile ini(missing);
    EXPECT_EQ(errorOf([&] { ini.writeNumber("Groups", "z/a", 1); }),
              QStringLiteral("Kann nicht nach %1 schreiben").arg(missing));
    // The write must not make the missing folder either.
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(IniFileTest, FolderThatIsAFileRaisesWriteError)
{
    const QString file = dir.path() + QStringLiteral("/datei");
    putFile(file, "kein Ordner");
    const QString inside = file + QStringLiteral("/trovale.ini");
    // Here a part of the path exists but is no folder, which the system reports differently from a
    // missing one; the message has to be the same.
    EXPECT_EQ(errorOf([&] { IniFile(inside).writeText("a", "k", "v"); }),
              QStringLiteral("Kann nicht nach %1 schreiben").arg(inside));
}

TEST_F(IniFileTest, PathThatIsAFolderRaisesWriteError)
{
    ASSERT_TRUE(QDir().mkpath(path));
    IniFile ini(path);
    EXPECT_EQ(errorOf([&] { ini.writeText("a", "k", "v"); }), writeErrorText());
    // Unlike the erase on a missing file, this one must raise: something stands at the path, but
    // it cannot be read as a file.
    EXPECT_EQ(errorOf([&] { ini.eraseSection("a"); }), writeErrorText());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(IniFileTest, RelativePathIsNamedInFullInTheError)
{
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString expected = QStringLiteral("Kann nicht nach %1 schreiben")
                                 .arg(dir.path() + QStringLiteral("/fehlt/trovale.ini"));
    const QString text = errorOf([] { IniFile(QStringLiteral("fehlt/trovale.ini")).writeText("a", "k", "v"); });
    // Put back before the check, because the working folder belongs to the whole process and this
    // test's folder is removed at its end.
    QDir::setCurrent(old);
    EXPECT_EQ(text, expected);
}

// Lets every write beyond a few bytes fail, as on a full disk, while the
// test runs; root is bound by it too.
class FileSizeLimit
{
public:
    // The limit holds for every file that the process writes, so the tests keep the object in a
    // small scope and check the outcome after it.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default the signal would end the process; with it ignored, a write beyond the limit
        // fails with an error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Lowers the soft limit alone. With the hard limit as it was, a process without root
        // rights may raise the soft one again in the destructor.
        const struct rlimit limit = {bytes, m_old.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Lifts the limit first and restores the handler second, so that no write can meet the limit
    // while the signal would be deadly.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isSet() const { return m_set; }

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int);
    bool m_set = false;
};

TEST_F(IniFileTest, FullDiskLeavesOldFileAndNoTemporaryFile)
{
    const QByteArray before = "; Kopf\n[Settings]\nintern.sammlung=de.test,at.test\n[Groups]\nintern.sammlung/de.test=1503\n";
    putFile(before);
    IniFile ini(path);
    ASSERT_EQ(ini.readNumber("Groups", "intern.sammlung/de.test", 0), 1503);
    QString writeError;
    QString eraseError;
    {
        const FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isSet());
        // The mark grows from four digits to five, so the file must be written anew, which breaks
        // off after 16 bytes. What the erase leaves is longer than 16 bytes too.
        writeError = errorOf([&] { ini.writeNumber("Groups", "intern.sammlung/de.test", 20000); });
        eraseError = errorOf([&] { ini.eraseSection("Groups"); });
    }
    EXPECT_EQ(writeError, writeErrorText());
    EXPECT_EQ(eraseError, writeErrorText());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("trovale.ini")});
    // The object must not have taken over the value or the erase that never reached the disk.
    EXPECT_EQ(ini.readNumber("Groups", "intern.sammlung/de.test", 0), 1503);
    // With the limit gone, the same object has to be able to write again.
    ini.writeNumber("Groups", "intern.sammlung/de.test", 20000);
    EXPECT_EQ(ini.readNumber("Groups", "intern.sammlung/de.test", 0), 20000);
}

// A folder named in Latin-1 on a UTF-8 system, with a byte that is no
// text in any encoding: the file lies under the folder's own bytes.
TEST_F(IniFileTest, FolderNamedInAnyBytesIsWrittenUnderItsOwnName)
{
    const QByteArray folder = QFile::encodeName(dir.path()) + "/caf\xE9\xFF";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/trovale.ini";
    IniFile ini(file);
    ini.writeText("Settings", "ziel", "de.test");
    ini.writeNumber("Groups", "ziel/de.test", 5);
    ini.writeNumber("Groups", "ziel/de.test", 7);  // in place
    ini.writeNumber("Groups", "ziel/de.test", 12); // anew
    EXPECT_EQ(IniFile(file).readText("Settings", "ziel", ""), "de.test");
    EXPECT_EQ(IniFile(file).readNumber("Groups", "ziel/de.test", 0), 12);
    struct stat info {};
    EXPECT_EQ(::stat(file.constData(), &info), 0);
    // A second entry would mean that a folder or file was made under a recoded name.
    EXPECT_EQ(nativeEntries(QFile::encodeName(dir.path())), QByteArrayList{"caf\xE9\xFF"});
    EXPECT_EQ(nativeEntries(folder), QByteArrayList{"trovale.ini"});
    // QTemporaryDir cannot remove what it cannot name.
    ::unlink(file.constData());
    ::rmdir(folder.constData());
}

TEST_F(IniFileTest, WriteErrorShowsBytesThatAreNoTextEscaped)
{
    // The folder is not created, so the write fails and the message has to name a path that cannot
    // be shown as text.
    const QByteArray missing = QFile::encodeName(dir.path()) + "/caf\xE9\xFF/trovale.ini";
    // Only the undecodable bytes are escaped. The doubled backslash in the literal stands for a
    // single one in the message.
    EXPECT_EQ(errorOf([&] { IniFile(missing).writeText("a", "k", "v"); }),
              QStringLiteral("Kann nicht nach %1/caf\\xE9\\xFF/trovale.ini schreiben").arg(dir.path()));
}

// ---------------------------------------------------------------- permissions

// The cases run their writes as an ordinary user (support/Unprivileged.h),
// so that they hold where the tests run as root too.
class IniPermissionTest : public IniFileTest
{
protected:
    // The outcome of every kind of write, one line each: the error text,
    // or "ok". The last line tells whether a run may begin.
    static QByteArray attempts(const QString &file)
    {
        // One object makes all the attempts in a row, so a refusal must hold for later calls too,
        // not just for the first.
        IniFile ini(file);
        // Turns a call into its line of the result. An empty text from errorOf() counts as
        // success.
        const auto outcome = [](const std::function<void()> &call) {
            const QString error = errorOf(call);
            return (error.isEmpty() ? QStringLiteral("ok") : error).toUtf8() + '\n';
        };
        QByteArray outcomes = outcome([&] { ini.writeText("a", "x", "1234567890"); }); // the file anew
        outcomes += outcome([&] { ini.writeText("a", "x", "2"); });                  // in place
        outcomes += outcome([&] { ini.writeNumber("a", "neu", 7); });                // appended
        outcomes += outcome([&] { ini.eraseSection("a"); });
        outcomes += outcome([&] { ini.ensureWritable(); });
        return outcomes;
    }

    // Five lines, one for each attempt in attempts(). Another attempt there needs the count raised
    // here and in WritableFileIsWrittenInEveryWay.
    QByteArray allFail() const { return writeErrorText().toUtf8().append('\n').repeated(5); }

    QByteArray unprivilegedAttempts()
    {
        handToUnprivileged(dir.path());
        // A local copy, so that the lambda holds the path itself and no pointer to the fixture.
        const QString file = path;
        return runUnprivileged([file] { return attempts(file); });
    }

    void setMode(const QString &entry, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), mode), 0) << entry.toStdString();
    }
};

TEST_F(IniPermissionTest, ReadOnlyFileIsWrittenInNoWay)
{
    putFile("[a]\nx=1\n");
    // The folder remains writable, and replacing a file by renaming needs no more than that. The
    // refusal must therefore come from the file's own mode.
    setMode(path, 0444);
    EXPECT_EQ(unprivilegedAttempts(), allFail());
    EXPECT_EQ(fileBytes(), "[a]\nx=1\n");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("trovale.ini")});
}

// A file without write bits is read-only for root as well.
TEST_F(IniPermissionTest, ReadOnlyFileIsWrittenInNoWayByRootEither)
{
    putFile("[a]\nx=1\n");
    setMode(path, 0444);
    // Called directly, as the user who runs the tests. Mode bits do not stop root from writing, so
    // the layer has to look at them itself.
    EXPECT_EQ(attempts(path), allFail());
    EXPECT_EQ(fileBytes(), "[a]\nx=1\n");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("trovale.ini")});
}

// Writes in place would work on the file itself; they are refused as the
// whole write is, so that the first mark that needs a whole write does
// not fail where earlier ones went through.
TEST_F(IniPermissionTest, WritableFileInReadOnlyFolderIsWrittenInNoWay)
{
    putFile("[a]\nx=1\n");
    setMode(path, 0644);
    handToUnprivileged(dir.path());
    // Without write permission on the folder no temporary file can be made next to the INI file,
    // although the file itself could be opened for writing.
    setMode(dir.path(), 0555);
    const QByteArray outcome = unprivilegedAttempts();
    // Given back before the checks, so that QTemporaryDir can remove the contents at the end.
    setMode(dir.path(), 0755);
    EXPECT_EQ(outcome, allFail());
    EXPECT_EQ(fileBytes(), "[a]\nx=1\n");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("trovale.ini")});
}

TEST_F(IniPermissionTest, MissingFileInReadOnlyFolderIsNotCreated)
{
    handToUnprivileged(dir.path());
    setMode(dir.path(), 0555);
    const QByteArray outcome = unprivilegedAttempts();
    setMode(dir.path(), 0755);
    // Not compared with allFail(), as erasing a section of a missing file needs no write. What
    // counts is the first line, the write that would create the file, and the fifth,
    // ensureWritable().
    EXPECT_EQ(outcome.split('\n').first(), writeErrorText().toUtf8());
    EXPECT_EQ(outcome.split('\n').at(4), writeErrorText().toUtf8());
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(IniPermissionTest, UnreadableFileIsNotOverwritten)
{
    putFile("[a]\nx=1\n");
    // The user may write the file but not read it. A write that took it for empty would replace
    // contents it never saw.
    setMode(path, 0200);
    handToUnprivileged(dir.path());
    const QString file = path;
    const QByteArray outcome = runUnprivileged([file] {
        // The read raises nothing and gives its default, so the refusal of the writes is the only
        // sign of trouble.
        return IniFile(file).readText("a", "x", "d") + '\n' + attempts(file);
    });
    EXPECT_EQ(outcome, "d\n" + allFail());
    // fileBytes() has to read the file, also where the tests do not run as root.
    setMode(path, 0600);
    EXPECT_EQ(fileBytes(), "[a]\nx=1\n");
}

TEST_F(IniPermissionTest, WritableFileIsWrittenInEveryWay)
{
    putFile("[a]\nx=1\n");
    EXPECT_EQ(unprivilegedAttempts(), QByteArray("ok\n").repeated(5));
    // The file held nothing but [a], so the erase among the attempts empties it, and
    // ensureWritable() adds nothing.
    EXPECT_EQ(fileBytes(), "");
}

TEST_F(IniPermissionTest, EnsureWritableLeavesTheFileAlone)
{
    putFile("[a]\nx=1\n");
    ageFile();
    const struct stat before = statOf(path);
    // Answers whether a write would go through without making one: inode, time and bytes of the
    // file have to stay.
    IniFile(path).ensureWritable();
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(fileBytes(), "[a]\nx=1\n");
}

// A file of another user that the writer may write through its group: a
// whole write would give the file to the writer. It is refused, in every
// way, and the file keeps its owner.
TEST_F(IniPermissionTest, SharedFileOfAnotherUserIsWrittenInNoWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    putFile("[a]\nx=1\n");
    handToUnprivileged(dir.path());
    // Root owns the file and the writer's group is its group, so with mode 0664 the writer is let
    // in by the group bits alone.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, UnprivilegedUser), 0);
    setMode(path, 0664);
    const QString file = path;
    // Not run through unprivilegedAttempts(), which would hand the folder over once more after the
    // owner was set.
    EXPECT_EQ(runUnprivileged([file] { return attempts(file); }), allFail());
    EXPECT_EQ(fileBytes(), "[a]\nx=1\n");
    EXPECT_EQ(statOf(path).st_uid, 0u);
}

// Root may give the new file the old one's owner and group.
TEST_F(IniPermissionTest, WholeWriteKeepsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    putFile("[a]\nx=1\n");
    // The group is a number other than the owner's, so mixing up the two would show.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), UnprivilegedUser, 100), 0);
    setMode(path, 0640);
    const ino_t before = statOf(path).st_ino;
    IniFile(path).writeText("a", "x", "1234567890");
    const struct stat after = statOf(path);
    // Proves that the file was really written anew; a write in place would keep owner, group and
    // mode without any work.
    EXPECT_NE(after.st_ino, before);
    EXPECT_EQ(after.st_uid, UnprivilegedUser);
    EXPECT_EQ(after.st_gid, 100u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(fileBytes(), "[a]\nx=1234567890\n");
}

// What a killed write left is removed at the next start; nothing else is.
TEST_F(IniPermissionTest, EnsureWritableRemovesOnlyOwnLeftovers)
{
    putFile("[a]\nx=1\n");
    // The part between ".trovale.ini." and ".tmp" consists of small letters and digits, and a
    // single one is enough.
    const QStringList removed = {QStringLiteral(".trovale.ini.3k9zq0.tmp"), QStringLiteral(".trovale.ini.0.tmp")};
    // Each name fails for a reason of its own: capitals, an empty middle part, another file's
    // name, no leading dot, or something behind ".tmp". The last three have a fitting name and are
    // kept for what they are: a link, a file in use and a folder.
    QStringList kept = {QStringLiteral(".trovale.ini.ABC.tmp"), QStringLiteral(".trovale.ini..tmp"),
                        QStringLiteral(".andere.ini.abc.tmp"), QStringLiteral("trovale.ini.abc.tmp"),
                        QStringLiteral(".trovale.ini.abc.tmp.x"), QStringLiteral(".trovale.ini.link.tmp"),
                        QStringLiteral(".trovale.ini.inuse.tmp"), QStringLiteral(".trovale.ini.ordner.tmp")};
    // Another user's file needs root to make.
    const QString foreign = dir.filePath(QStringLiteral(".trovale.ini.fremd.tmp"));
    if (::geteuid() == 0)
        kept.append(QFileInfo(foreign).fileName());
    // Makes plain files of all names first; two of them are exchanged for a link and a folder
    // below.
    for (const QString &name : removed + kept)
        putFile(dir.filePath(name), "alt");
    const QString link = dir.filePath(QStringLiteral(".trovale.ini.link.tmp"));
    ASSERT_TRUE(QFile::remove(link));
    // Points at the INI file itself, so a check that followed the link would see an ordinary file.
    ASSERT_TRUE(QFile::link(path, link));
    const QString folder = dir.filePath(QStringLiteral(".trovale.ini.ordner.tmp"));
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkdir(folder));
    // A write of a live process holds its file locked.
    const int inUse = ::open(QFile::encodeName(dir.filePath(QStringLiteral(".trovale.ini.inuse.tmp"))).constData(),
                             O_RDONLY | O_CLOEXEC);
    ASSERT_GE(inUse, 0);
    // The lock belongs to this open file and lasts until it is closed, so the descriptor must stay
    // open during the call below.
    ASSERT_EQ(::flock(inUse, LOCK_EX), 0);
    handToUnprivileged(dir.path());
    if (::geteuid() == 0) {
        // Comes after the folder was handed over, so that this one file belongs to root and not to
        // the user who cleans up.
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 0, 0), 0);
    }

    const QString file = path;
    EXPECT_EQ(runUnprivileged([file] {
                  IniFile(file).ensureWritable();
                  return QByteArray("ok");
              }),
              "ok");
    ::close(inUse);
    // Both lists are put into the same order, since entryList() sorts by a rule of its own.
    QStringList expected = kept + QStringList{QStringLiteral("trovale.ini")};
    expected.sort();
    QStringList entries = folderEntries();
    entries.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(fileBytes(), "[a]\nx=1\n");
}

// ---------------------------------------------------------------- bad input and many keys

TEST_F(IniFileTest, BinaryGarbageIsKeptAndCrashesNothing)
{
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(4711);
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    for (char &c : garbage)
        c = char(random.bounded(256));
    putFile(garbage);
    IniFile ini(path);
    // The results of the three reads are not looked at; it is enough that they return.
    ini.readKeyNames("Settings");
    ini.readText("Settings", "x", "");
    ini.readNumber("Groups", "x", 0);
    ini.writeNumber("Trovale Probe", "z/a", 42);
    // The new section goes to the end, so the old bytes must be the beginning of the new file.
    EXPECT_TRUE(fileBytes().startsWith(garbage)) << "nothing of the old bytes lost";
    EXPECT_EQ(IniFile(path).readNumber("Trovale Probe", "z/a", 0), 42);
    ini.eraseSection("Trovale Probe");
    // Compared up to the old length only: a line end added behind the garbage belongs to its last
    // line and may stay after the erase.
    EXPECT_EQ(fileBytes().left(garbage.size()), garbage);
}

// Many marks written one after the other, some in place and some not (the
// number of digits changes, a change crosses a block border): after each
// write the file holds exactly what a model of it says.
TEST_F(IniFileTest, ManyMarkWritesKeepTheFileExact)
{
    const int keys = 3000;
    QList<qint32> marks;
    auto expectedFile = [&] {
        // Builds the complete file from marks on each call, so it follows every change the loop
        // makes to the list.
        QByteArray text = "[Settings]\r\nz=a.*\r\n[Groups]\r\n";
        for (int i = 0; i < keys; ++i)
            text += "z/gruppe." + QByteArray::number(i) + '=' + QByteArray::number(marks[i]) + "\r\n";
        return text + "[Ende]\r\n";
    };
    for (int i = 0; i < keys; ++i)
        marks.append(i * 7 % 1000);
    putFile(expectedFile());
    IniFile ini(path);
    QRandomGenerator random(815);
    for (int step = 0; step < 400; ++step) {
        const int i = int(random.bounded(keys));
        // Checks the object's own view against the model at each step; the bytes on the disk are
        // compared once, after the last write.
        EXPECT_EQ(ini.readNumber("Groups", "z/gruppe." + QByteArray::number(i), -1), marks[i]);
        // Every fifth step puts a 3 behind the number, so 7 becomes 73 and the line grows. The
        // other steps add one: 41 to 42 keeps the length, 99 to 100 does not, and 999 starts again
        // at 0.
        marks[i] = step % 5 == 0 ? marks[i] * 10 + 3 : (marks[i] + 1) % 1000;
        ini.writeNumber("Groups", "z/gruppe." + QByteArray::number(i), marks[i]);
    }
    ASSERT_EQ(fileBytes(), expectedFile());
    const IniFile fresh(path);
    // Every 97th key makes 31 samples, read by an object that took no part in the writes.
    for (int i = 0; i < keys; i += 97)
        EXPECT_EQ(fresh.readNumber("Groups", "z/gruppe." + QByteArray::number(i), -1), marks[i]);
}

TEST_F(IniFileTest, SameLengthWriteIsSeenByAnotherObject)
{
    putFile("[Groups]\nz/a=100\n");
    IniFile writer(path);
    const IniFile reader(path);
    ASSERT_EQ(reader.readNumber("Groups", "z/a", 0), 100);
    // 100 and 200 have the same length, so size and inode stay as the reader knows them.
    writer.writeNumber("Groups", "z/a", 200);
    EXPECT_EQ(reader.readNumber("Groups", "z/a", 0), 200);
    // Follows so closely that even the time may be the same as after the first write; the reader
    // must still see it.
    writer.writeNumber("Groups", "z/a", 300);
    EXPECT_EQ(reader.readNumber("Groups", "z/a", 0), 300);
    EXPECT_EQ(fileBytes(), "[Groups]\nz/a=300\n");
}

// ---------------------------------------------------------------- marks added at the end

// A new mark whose line goes at the very end of the file is added there
// in place; anywhere else the file is written anew. Both give the bytes
// of the rules, and the object's own reads follow.
struct AppendCase
{
    const char *label;
    std::string_view before;
    std::string_view after; // after z/b=7 and z/c=8, with z/b then set to 9
    // Whether the first added mark leaves the inode as it was.
    bool inPlace;
};

void PrintTo(const AppendCase &c, std::ostream *os)
{
    *os << c.label;
}

// In place works only when nothing has to move: in groupsNotLast the line belongs before
// [Settings], and in blankLinesAtTheEnd before the blank lines. A missing final line end is no
// obstacle, because it can be added in front of the new line. A missing section can be added in
// the same way, header first.
const AppendCase appendCases[] = {
    {"groupsLast", "[Settings]\nz=a.*\n[Groups]\nz/a=1\n", "[Settings]\nz=a.*\n[Groups]\nz/a=1\nz/b=9\nz/c=8\n", true},
    {"crLf", "[Settings]\r\nz=a.*\r\n[Groups]\r\nz/a=1\r\n",
     "[Settings]\r\nz=a.*\r\n[Groups]\r\nz/a=1\r\nz/b=9\r\nz/c=8\r\n", true},
    {"crOnly", "[Groups]\rz/a=1\r", "[Groups]\rz/a=1\rz/b=9\rz/c=8\r", true},
    {"noFinalLineEnd", "[Groups]\r\nz/a=1", "[Groups]\r\nz/a=1\r\nz/b=9\r\nz/c=8\r\n", true},
    {"headerWithoutLineEnd", "[Settings]\nz=a\n[Groups]", "[Settings]\nz=a\n[Groups]\nz/b=9\nz/c=8\n", true},
    {"commentLast", "[Groups]\nz/a=1\n; Ende\n", "[Groups]\nz/a=1\n; Ende\nz/b=9\nz/c=8\n", true},
    {"sectionMissing", "[Settings]\nz=a.*\n", "[Settings]\nz=a.*\n[Groups]\nz/b=9\nz/c=8\n", true},
    {"sectionMissingNoFinalLineEnd", "[Settings]\r\nz=a.*", "[Settings]\r\nz=a.*\r\n[Groups]\r\nz/b=9\r\nz/c=8\r\n", true},
    {"byteOrderMarkOnly", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Groups]\nz/b=9\nz/c=8\n", true},
    {"emptyFile", "", "[Groups]\nz/b=9\nz/c=8\n", true},
    {"groupsNotLast", "[Groups]\nz/a=1\n[Settings]\nz=a.*\n", "[Groups]\nz/a=1\nz/b=9\nz/c=8\n[Settings]\nz=a.*\n", false},
    {"blankLinesAtTheEnd", "[Groups]\nz/a=1\n\n\n", "[Groups]\nz/a=1\nz/b=9\nz/c=8\n\n\n", false},
    {"laterSectionOfTheSameName", "[Groups]\nz/a=1\n[groups]\nz/x=5\n", "[Groups]\nz/a=1\nz/b=9\nz/c=8\n[groups]\nz/x=5\n", false},
};

class IniAppendTest : public IniFileTest, public ::testing::WithParamInterface<AppendCase>
{
};

TEST_P(IniAppendTest, GivesTheseBytesAndReadsThemBack)
{
    const AppendCase &c = GetParam();
    putFile(bytesOf(c.before));
    const ino_t inode = statOf(path).st_ino;
    IniFile ini(path);
    ini.writeNumber("Groups", "z/b", 7);
    // A file written anew gets its inode while the old one still exists.
    EXPECT_EQ(statOf(path).st_ino == inode, c.inPlace);
    EXPECT_EQ(ini.readNumber("Groups", "z/b", -1), 7);
    // The second added mark builds on what the object noted after the first, so a wrong offset
    // would show in the bytes.
    ini.writeNumber("Groups", "z/c", 8);
    ini.writeNumber("Groups", "z/b", 9); // same length: in place, at the offset the cache knows
    EXPECT_EQ(shown(fileBytes()), shown(bytesOf(c.after)));
    const IniFile fresh(path);
    // The object has followed its own writes, while the fresh one reads the file from the start;
    // both must come to the same result.
    EXPECT_EQ(ini.readKeyNames("Groups"), fresh.readKeyNames("Groups"));
    // Some of the files hold no z/a; both objects then give -1.
    for (const QByteArray key : {"z/a", "z/b", "z/c"})
        EXPECT_EQ(ini.readNumber("Groups", key, -1), fresh.readNumber("Groups", key, -1)) << key.constData();
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("trovale.ini")});
}

INSTANTIATE_TEST_SUITE_P(Shapes, IniAppendTest, ::testing::ValuesIn(appendCases),
                         [](const auto &info) { return std::string(info.param.label); });

// Only a value of digits is added in place: cut short by a crash it reads as
// a smaller number or none. Other values are written with the whole file.
TEST_F(IniFileTest, OnlyDigitsAreAppendedInPlace)
{
    putFile("[Groups]\nz/a=1\n");
    const ino_t inode = statOf(path).st_ino;
    IniFile ini(path);
    ini.writeNumber("Groups", "z/b", 12);
    EXPECT_EQ(statOf(path).st_ino, inode);
    // The minus sign is no digit, so this goes with the whole file. Cut short, -12 could read as
    // -1, which is a larger number.
    ini.writeNumber("Groups", "z/c", -12);
    EXPECT_NE(statOf(path).st_ino, inode);
    // The file has just been replaced, so the next comparison needs the inode of the new one.
    const ino_t second = statOf(path).st_ino;
    ini.writeText("Groups", "z/d", "a.b");
    EXPECT_NE(statOf(path).st_ino, second);
    EXPECT_EQ(fileBytes(), "[Groups]\nz/a=1\nz/b=12\nz/c=-12\nz/d=a.b\n");
}

// What a crash in the middle of adding "z/b=1234" can leave: any first part
// of the line, or NULs in place of its first bytes. None of them gives a
// mark above 1234, the marks before stay, and the next write mends it.
TEST_F(IniFileTest, CutAppendNeverClaimsMore)
{
    const QByteArray before = "[Groups]\r\nz/a=10\r\n";
    const QByteArray line = "z/b=1234\r\n";
    // Runs from no byte of the line up to the complete line, both ends included.
    for (qsizetype cut = 0; cut <= line.size(); ++cut) {
        for (const bool nuls : {false, true}) {
            // With cut 3 the file ends either in "z/b", which has no "=" and is no key, or in
            // three NULs and "=1234", whose name is empty because it ends at the first NUL.
            const QByteArray torn = nuls ? QByteArray(cut, '\0') + line.mid(cut) : line.left(cut);
            SCOPED_TRACE(shown(torn));
            putFile(before + torn);
            IniFile ini(path);
            EXPECT_EQ(ini.readNumber("Groups", "z/a", -1), 10);
            const qint32 mark = ini.readNumber("Groups", "z/b", -1);
            EXPECT_LE(mark, 1234);
            // No mark at all, or the first digits of it: "z/b=12" cut after six bytes reads as 12.
            EXPECT_TRUE(mark == -1 || QByteArray("1234").startsWith(QByteArray::number(mark)));
            // The torn line may lack its line end or its "=", and the new mark must still end up
            // on a line that can be read.
            ini.writeNumber("Groups", "z/b", 1234);
            EXPECT_EQ(IniFile(path).readNumber("Groups", "z/b", -1), 1234);
            EXPECT_EQ(IniFile(path).readNumber("Groups", "z/a", -1), 10);
        }
    }
}

TEST_F(IniFileTest, FullDiskLeavesTheFileWithoutAppendedBytes)
{
    const QByteArray before = "[Groups]\nz/a=1\n";
    putFile(before);
    IniFile ini(path);
    ASSERT_EQ(ini.readNumber("Groups", "z/a", 0), 1);
    QString error;
    {
        // The line "z/b=2\n" needs six bytes and only three fit, so the append breaks off after
        // "z/b" and these bytes have to be taken back.
        const FileSizeLimit limit(before.size() + 3);
        ASSERT_TRUE(limit.isSet());
        error = errorOf([&] { ini.writeNumber("Groups", "z/b", 2); });
    }
    EXPECT_EQ(error, writeErrorText());
    EXPECT_EQ(fileBytes(), before);
    // The failed mark must not live on in the object's memory either.
    EXPECT_EQ(ini.readNumber("Groups", "z/b", -1), -1);
    ini.writeNumber("Groups", "z/b", 2);
    EXPECT_EQ(fileBytes(), before + "z/b=2\n");
}

// Changes by others between two appends: the next append sees them and
// keeps them, also one that leaves size, inode and time as they were.
struct ChangeBetweenAppends
{
    const char *label;
    // Like the function in OutsideChange, but applied directly after an append of the object under
    // test.
    std::function<void(const QString &path, const QByteArray &bytes)> apply;
};

void PrintTo(const ChangeBetweenAppends &c, std::ostream *os)
{
    *os << c.label;
}

// The longer kind adds a key of its own behind the given bytes.
const ChangeBetweenAppends changesBetweenAppends[] = {
    {"rename", replaceByRename},
    {"longer", [](const QString &p, const QByteArray &b) { replaceInPlace(p, b + "z/x=3\n"); }},
    {"sameStamp",
     [](const QString &p, const QByteArray &b) {
         // The time that the append left is put back after the change, so neither size nor inode
         // nor time gives it away.
         const struct stat before = statOf(p);
         replaceInPlace(p, b);
         setModified(p, before.st_mtim);
     }},
};

class IniChangeBetweenAppendsTest : public IniFileTest,
                                    public ::testing::WithParamInterface<ChangeBetweenAppends>
{
};

TEST_P(IniChangeBetweenAppendsTest, NextAppendKeepsIt)
{
    // A change that keeps the file's time is one within the same tick of
    // the file system's clock as the append: on a busy machine the append
    // itself may take longer than that, and is then tried again.
    std::optional<IniFile> ini;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Each attempt begins with the original bytes and a new object, so z/b is really appended
        // and not found from the attempt before.
        putFile("[Groups]\nz/a=10\n");
        ini.emplace(path);
        QElapsedTimer appending;
        appending.start();
        ini->writeNumber("Groups", "z/b", 20);
        // In milliseconds. After 50 slow attempts the test goes on with the last one.
        if (appending.elapsed() < 5)
            break;
    }
    // As long as the file after the append, with only z/a changed.
    GetParam().apply(path, "[Groups]\nz/a=11\nz/b=20\n");
    EXPECT_EQ(ini->readNumber("Groups", "z/a", 0), 11);
    ini->writeNumber("Groups", "z/c", 30);
    const QByteArray expected = "[Groups]\nz/a=11\nz/b=20\n";
    // Start and end are compared apart, because the longer kind leaves z/x=3 between them.
    EXPECT_EQ(fileBytes().left(expected.size()), expected);
    EXPECT_TRUE(fileBytes().endsWith("z/c=30\n"));
    EXPECT_EQ(IniFile(path).readNumber("Groups", "z/c", 0), 30);
}

INSTANTIATE_TEST_SUITE_P(Kinds, IniChangeBetweenAppendsTest, ::testing::ValuesIn(changesBetweenAppends),
                         [](const auto &info) { return std::string(info.param.label); });

// What the write refuses, by kind: the kind names the reason that a
// message gives for a refused key, so it must agree with the write.
TEST_F(IniFileTest, KeyFaultNamesWhatTheWriteRefuses)
{
    // Where two reasons could apply, the table fixes which one is named: a CR at the end of a key
    // counts as a line break and not as an outer blank.
    const struct
    {
        std::string_view key;
        IniRefusal fault;
    } cases[] = {
        {"z/de.test", IniRefusal::None},
        {"z/de.[x]", IniRefusal::None},
        {"z/de.x y", IniRefusal::None},
        {"", IniRefusal::Empty},
        {"z/de.x\r", IniRefusal::LineBreak},
        {"z/de.x\ny", IniRefusal::LineBreak},
        {"z/de.x\0y"sv, IniRefusal::Nul},
        {"z/de.x=1", IniRefusal::EqualsSign},
        {"[z/de.x", IniRefusal::LeadingBracket},
        {";z/de.x", IniRefusal::LeadingSemicolon},
        {"z/de.x ", IniRefusal::OuterBlanks},
        {"\tz/de.x", IniRefusal::OuterBlanks},
    };
    for (const auto &c : cases) {
        const QByteArray key = bytesOf(c.key);
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(iniKeyRefusal(key), c.fault);
        IniFile ini(path);
        // Section and value are in order for every case, so an error can only come from the key.
        const QString error = errorOf([&] { ini.writeText("Groups", key, "1"); });
        EXPECT_EQ(error.isEmpty(), c.fault == IniRefusal::None) << error.toStdString();
    }
}

} // namespace
