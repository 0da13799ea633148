/*
 * Drives the tessaro-standin program through its command line and checks its exit code, its output
 * and the files it leaves in the store. Each test gets a fresh store in a temporary folder, fills
 * it through StandinStore or with a command, and then reads it back with another command or
 * straight from the article files. The table of bad input at the end uses the same fixture and
 * compares the store before and after one refused command.
 */
#include "E2eTest.h"
#include "ProcessRun.h"
#include "StandinStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The lines end in a bare LF, so a test that reads this article back has to expect CR LF.
const QByteArray Article = "From: a@example.org\nSubject: Eins\n\nText\n";

// Every byte value, LF and CR among them.
QByteArray allBytes()
{
    // Made by size and then filled, as a NUL in a string literal would end the array early.
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

class AdminCommands : public ::testing::Test
{
protected:
    // Creates the folders in between, so a name such as "mixed/1" works. The file is flushed and
    // closed when the QFile goes out of scope, so the content is complete before the caller hands
    // the path to a command. A failed open is recorded with EXPECT, since ASSERT needs a function
    // that returns void.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Hands back the result whatever the exit code, so tests of refused commands can use it too;
    // expectOk is for commands that have to succeed.
    ProcessResult run(const QStringList &arguments) const { return store.run(arguments); }

    void expectOk(const QStringList &arguments) const
    {
        const ProcessResult result = run(arguments);
        EXPECT_TRUE(result.ok()) << result.describe().toStdString();
    }

    // Must stay declared before store: members are initialised in the order of declaration, and
    // the initialiser of store calls dir.filePath().
    QTemporaryDir dir;
    StandinStore store{E2eTest::buildBinDir() + QStringLiteral("/tessaro-standin"), dir.filePath(QStringLiteral("store")),
                       dir.filePath(QStringLiteral("scratch")), QProcessEnvironment::systemEnvironment()};
};

TEST_F(AdminCommands, HelpListsTheCommandsOnStandardOutput)
{
    const ProcessResult result = run({QStringLiteral("--help")});
    ASSERT_TRUE(result.ok()) << result.describe().toStdString();
    EXPECT_TRUE(result.out.contains("post-mbox GRUPPE DATEI"));
    EXPECT_TRUE(result.err.isEmpty());
}

TEST_F(AdminCommands, ListShowsEveryGroupWithRangeAndCount)
{
    store.createGroup("de.b");
    store.createGroup("at.a");
    store.post("de.b", Article);
    store.post("de.b", Article);
    // Expiry names the lowest number to keep, so 2 drops article 1 and keeps article 2.
    store.expire("de.b", 2);

    // After the name come the lowest number, the highest number and the count. An empty group has
    // its lowest number one above its highest, hence "1 0 0". The groups stand in the order of
    // their creation, not by name.
    EXPECT_EQ(run({QStringLiteral("list")}).out, "de.b 2 2 1\nat.a 1 0 0\n");
}

TEST_F(AdminCommands, PostStoresCrLfLineEnds)
{
    // The three articles have LF only, CR LF only, and both mixed. An existing CR LF must not
    // become CR CR LF, and a last line without an end, like "C", must not gain one.
    store.createGroup("de.test");
    store.post("de.test", Article);
    store.post("de.test", "A: 1\r\n\r\nB\r\n");
    store.post("de.test", "A: 1\r\nB: 2\n\nC");

    EXPECT_EQ(store.articleFile("de.test", 1), "From: a@example.org\r\nSubject: Eins\r\n\r\nText\r\n");
    EXPECT_EQ(store.articleFile("de.test", 2), "A: 1\r\n\r\nB\r\n");
    EXPECT_EQ(store.articleFile("de.test", 3), "A: 1\r\nB: 2\r\n\r\nC");
}

// An article of 0 bytes is an article like any other.
TEST_F(AdminCommands, EmptyFilesAreStoredAsEmptyArticles)
{
    store.createGroup("de.test");
    writeFile(QStringLiteral("empty"), "");
    writeFile(QStringLiteral("mixed/1"), Article);
    writeFile(QStringLiteral("mixed/2"), "");

    expectOk({QStringLiteral("post"), QStringLiteral("de.test"), dir.filePath(QStringLiteral("empty"))});
    expectOk({QStringLiteral("post-dir"), QStringLiteral("de.test"), dir.filePath(QStringLiteral("mixed"))});

    // One article comes from post and two from post-dir, so a skipped empty file would show as a
    // lower count.
    EXPECT_EQ(store.group("de.test").count, 3);
    // Reading the content cannot prove this: articleFile gives an empty array for an article that
    // does not exist as well, as BadInput expects for number 3.
    EXPECT_TRUE(QFileInfo::exists(store.dir() + QStringLiteral("/groups/de.test/1")));
    EXPECT_EQ(store.articleFile("de.test", 1), QByteArray());
    EXPECT_EQ(store.articleFile("de.test", 2), "From: a@example.org\r\nSubject: Eins\r\n\r\nText\r\n");
    EXPECT_EQ(store.articleFile("de.test", 3), QByteArray());
}

TEST_F(AdminCommands, ShowPrintsTheStoredBytesUnchanged)
{
    store.createGroup("de.test");
    // CR and LF are taken out of the middle because posting would turn the bare LF into CR LF.
    // That leaves 254 byte values between two line ends, 258 bytes in all, which must pass through
    // posting unchanged.
    const QByteArray crlf = QByteArray("\r\n") + allBytes().replace('\n', "").replace('\r', "") + "\r\n";
    store.post("de.test", crlf);

    EXPECT_EQ(store.article("de.test", 1), crlf);
    EXPECT_EQ(store.articleFile("de.test", 1), crlf);
}

TEST_F(AdminCommands, PostDirTakesEveryVisibleFileInNameOrder)
{
    store.createGroup("de.test");
    // Each subject repeats the file name, so the listing below shows which file got which number.
    for (const char *name : {"b", "10", "2", "a", ".hidden"})
        writeFile(QStringLiteral("dir/%1").arg(QLatin1String(name)), QByteArray("Subject: ") + name + "\n\n");
    QDir().mkpath(dir.filePath(QStringLiteral("dir/sub")));

    expectOk({QStringLiteral("post-dir"), QStringLiteral("de.test"), dir.filePath(QStringLiteral("dir"))});

    // Names are compared as text, so "10" comes before "2". The hidden file and the subfolder get
    // no number.
    EXPECT_EQ(run({QStringLiteral("new"), QStringLiteral("de.test"), QStringLiteral("0")}).out,
              "1\t10\n2\t2\n3\ta\n4\tb\n");
}

TEST_F(AdminCommands, PostMboxSplitsUnescapesAndUsesCrLf)
{
    store.createGroup("de.test");
    // A "From " line starts a message and is not stored itself. ">From" in the body loses its ">",
    // and the blank line before the second "From " line belongs to the mbox format, so the first
    // article ends right after "From the start".
    store.postMbox("de.test", "From a@b Mon Jan  1 00:00:00 2024\n"
                              "Subject: Eins\n\n>From the start\n\n"
                              "From c@d Mon Jan  1 00:00:01 2024\n"
                              "Subject: Zwei\n\nText\n");

    EXPECT_EQ(store.articleFile("de.test", 1), "Subject: Eins\r\n\r\nFrom the start\r\n");
    EXPECT_EQ(store.articleFile("de.test", 2), "Subject: Zwei\r\n\r\nText\r\n");
    EXPECT_EQ(store.group("de.test").max, 2);
}

TEST_F(AdminCommands, NewListsNumberAndSubjectAboveSince)
{
    store.createGroup("de.test");
    store.post("de.test", "Subject: Eins\n\n");
    // A folded subject is joined into one line: the line end goes and the space that starts the
    // next line stays.
    store.post("de.test", "Subject: Zwei\n geht weiter\nFrom: x\n\n");
    // An article without a subject is still listed, with nothing after the tab.
    store.post("de.test", "From: x\n\n");
    // The final "e" is written as \x65 because a plain e would be read as part of the escape
    // before it. The listing gives the two Latin-1 bytes as UTF-8.
    store.post("de.test", "Subject: Gr\xfc\xdf\x65\n\n"); // Latin-1

    EXPECT_EQ(run({QStringLiteral("new"), QStringLiteral("de.test"), QStringLiteral("1")}).out,
              "2\tZwei geht weiter\n3\t\n4\tGr\xc3\xbc\xc3\x9f\x65\n");
    // The number is exclusive: 1 lists from article 2 on, and 4, the highest, lists nothing.
    EXPECT_EQ(run({QStringLiteral("new"), QStringLiteral("de.test"), QStringLiteral("4")}).out, "");
    // The smallest 32-bit number is valid input too and lists all four articles.
    EXPECT_EQ(run({QStringLiteral("new"), QStringLiteral("de.test"), QStringLiteral("-2147483648")}).out.count('\n'), 4);
}

TEST_F(AdminCommands, RemoveGroupTakesItOutOfTheList)
{
    store.createGroup("de.a");
    store.createGroup("de.b");
    store.removeGroup("de.a");
    EXPECT_EQ(store.list(), (QList<StandinStore::Group>{{"de.b", 1, 0, 0}}));
}

// A list that names ".." (edited by hand, say): removing it is refused
// before any folder is touched, and listing shows the rest and says which
// line it left out.
TEST_F(AdminCommands, ListedDotDotIsRefusedAndTheStoreStays)
{
    store.createGroup("de.test");
    store.post("de.test", Article);
    const QString list = dir.filePath(QStringLiteral("store/groups.list"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("..\n");
    // Closing writes out the buffered line, which the commands below could otherwise miss.
    file.close();

    const ProcessResult removed = run({QStringLiteral("remove-group"), QStringLiteral("..")});
    EXPECT_EQ(removed.exitCode, 1) << removed.describe().toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(removed.err).contains(QStringLiteral("Ungültiger Gruppenname: \"..\"")))
        << removed.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(list));

    // Listing differs from removing here: the bad line is reported on standard error, but the exit
    // code stays 0 and standard output holds just the valid group.
    const ProcessResult listed = run({QStringLiteral("list")});
    EXPECT_EQ(listed.exitCode, 0) << listed.describe().toStdString();
    EXPECT_EQ(listed.out, "de.test 1 1 1\n");
    EXPECT_TRUE(QString::fromLocal8Bit(listed.err).contains(QStringLiteral("ungültiger Gruppenname: \"..\"")))
        << listed.err.toStdString();
    EXPECT_FALSE(store.articleFile("de.test", 1).isEmpty());
}

// Bad input: a message on standard error, a non-zero exit code, and the
// store exactly as before.
struct BadCase
{
    const char *name;
    QStringList arguments; // "@x" stands for the path of test file x
    // In the table, 2 goes with an unknown or absent command or a wrong number of arguments, and 1
    // with a well-formed call that cannot be carried out.
    int exitCode;
    // Part of the expected message is enough, as the test looks for it anywhere in standard error.
    const char *message;
};

// GoogleTest prints the parameter of a test with this, so a failure shows the name of the case.
std::ostream &operator<<(std::ostream &os, const BadCase &c)
{
    return os << c.name;
}

// AdminCommands already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class BadInput : public AdminCommands, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(BadInput, IsRefusedAndChangesNothing)
{
    store.createGroup("de.test");
    // With two articles in the group, one stored by mistake would get number 3, which the last
    // check looks for.
    store.post("de.test", Article);
    store.post("de.test", Article);
    writeFile(QStringLiteral("article"), Article);
    writeFile(QStringLiteral("bad.mbox"), "Subject: x\n\nno mbox\n");
    writeFile(QStringLiteral("good.mbox"), "From a\nSubject: x\n\nB\n");
    // The first message is good and the second is empty. The file has to be refused as a whole, so
    // the good message must not be stored either.
    writeFile(QStringLiteral("halfbad.mbox"), "From a\nSubject: x\n\nFrom b\n");
    QDir().mkpath(dir.filePath(QStringLiteral("emptydir")));
    const QList<StandinStore::Group> before = store.list();

    QStringList arguments;
    // "@article" becomes the path of the file written above. "@nothing" names a file that is not
    // created, which gives the cases of missing files.
    for (const QString &argument : GetParam().arguments)
        arguments.append(argument.startsWith(QLatin1Char('@')) ? dir.filePath(argument.mid(1)) : argument);
    const ProcessResult result = run(arguments);

    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.describe().toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(result.err).contains(QString::fromUtf8(GetParam().message)))
        << result.err.toStdString();
    EXPECT_EQ(store.list(), before);
    EXPECT_EQ(store.articleFile("de.test", 3), QByteArray());
}

// args({}) gives an empty list, which is the call without any command.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *item : list)
        out.append(QString::fromUtf8(item));
    return out;
}

// No name function is given, so GoogleTest numbers these tests. 2147483648 is one more than the
// largest signed 32-bit number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadCase{"postToMissingGroup", args({"post", "de.none", "@article"}), 1, "Unbekannte Gruppe: de.none"},
        BadCase{"postMissingFile", args({"post", "de.test", "@nothing"}), 1, "Keine lesbare Datei"},
        BadCase{"postAFolder", args({"post", "de.test", "@emptydir"}), 1, "Keine lesbare Datei"},
        BadCase{"postDirOnAFile", args({"post-dir", "de.test", "@article"}), 1, "Kein lesbarer Ordner"},
        BadCase{"postDirMissing", args({"post-dir", "de.test", "@nothing"}), 1, "Kein lesbarer Ordner"},
        BadCase{"postDirEmpty", args({"post-dir", "de.test", "@emptydir"}), 1, "enthält keine Dateien"},
        BadCase{"postMboxMalformed", args({"post-mbox", "de.test", "@bad.mbox"}), 1, "Keine mbox-Datei"},
        BadCase{"postMboxWithEmptyMessage", args({"post-mbox", "de.test", "@halfbad.mbox"}), 1, "leere Nachricht"},
        BadCase{"postMboxMissingFile", args({"post-mbox", "de.test", "@nothing"}), 1, "Keine lesbare Datei"},
        BadCase{"postMboxToMissingGroup", args({"post-mbox", "de.none", "@good.mbox"}), 1, "Unbekannte Gruppe: de.none"},
        BadCase{"expireNoNumber", args({"expire", "de.test", "zwei"}), 1, "Keine gültige Artikelnummer: \"zwei\""},
        BadCase{"expireNumberTooLarge", args({"expire", "de.test", "2147483648"}), 1, "Keine gültige Artikelnummer"},
        BadCase{"expireMissingGroup", args({"expire", "de.none", "2"}), 1, "Unbekannte Gruppe: de.none"},
        BadCase{"showMissingArticle", args({"show", "de.test", "9"}), 1, "Die Gruppe de.test hat keinen Artikel 9"},
        BadCase{"showMissingGroup", args({"show", "de.none", "1"}), 1, "Unbekannte Gruppe: de.none"},
        BadCase{"newMissingGroup", args({"new", "de.none", "0"}), 1, "Unbekannte Gruppe: de.none"},
        BadCase{"createExisting", args({"create-group", "de.test"}), 1, "Die Gruppe de.test gibt es schon"},
        BadCase{"createBadName", args({"create-group", "de/test"}), 1, "Ungültiger Gruppenname"},
        BadCase{"removeMissing", args({"remove-group", "de.none"}), 1, "Unbekannte Gruppe: de.none"},
        BadCase{"tooFewArguments", args({"post", "de.test"}), 2, "post erwartet 2 Argumente"},
        BadCase{"tooManyArguments", args({"list", "x"}), 2, "list erwartet 0 Argumente"},
        BadCase{"serveWithArguments", args({"serve", "x"}), 2, "serve erwartet keine Argumente"},
        BadCase{"unknownCommand", args({"frob"}), 2, "Unbekannter Befehl: frob"},
        BadCase{"noCommand", args({}), 2, "Aufruf: tessaro-standin"}));
} // namespace
