#include "E2eTest.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

namespace {
// Lines of random bytes without CR or LF, each ended by CR LF, up to size.
QByteArray bigArticle(qsizetype size)
{
    QRandomGenerator random(4711);
    QByteArray text = "Subject: Groß\r\nMessage-ID: <gross@example.org>\r\n\r\n";
    text.reserve(size);
    while (text.size() < size) {
        for (int i = 0; i < 78 && text.size() < size - 2; ++i) {
            char c;
            do
                c = char(random.bounded(256));
            while (c == '\r' || c == '\n');
            text += c;
        }
        text += "\r\n";
    }
    return text.left(size);
}

class HostileInput : public E2eTest
{
protected:
    bool articleFileExists(const QByteArray &group, qint32 number)
    {
        return QFileInfo::exists(QStringLiteral("%1/groups/%2/%3")
                                     .arg(store().dir(), QString::fromUtf8(group))
                                     .arg(number));
    }

    void postTo(const QByteArray &group, int articles)
    {
        for (int n = 1; n <= articles; ++n)
            post(group, "Subject: " + group + ' ' + QByteArray::number(n) + "\n\nText\n");
    }
};

// An empty text is no article: the empty ones of the source leave no
// article in the target, and the mark passes them.
TEST_F(HostileInput, ArticlesOfFiftyMegabytesPassUnchangedAndEmptyOnesLeaveNothing)
{
    const QByteArray big = bigArticle(50 * 1024 * 1024);
    createGroup("de.gross");
    post("de.gross", QByteArray());
    post("de.gross", big);
    post("de.gross", QByteArray());
    post("de.gross", "Subject: klein\n\nText\n");
    createGroup("intern.ziel");
    startStandin();
    installTrovale("[Settings]\nintern.ziel=de.gross\n");

    const ProcessResult result = runTrovale({}, 180'000);

    ASSERT_TRUE(result.ok()) << result.describe().toStdString();
    const QByteArrayList copied = store().articleFiles("intern.ziel");
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[0].size(), big.size());
    EXPECT_TRUE(copied[0] == big) << "the big article changed on its way";
    EXPECT_EQ(copied[1], "Subject: klein\r\n\r\nText\r\n");
    EXPECT_TRUE(articleFileExists("intern.ziel", 2));
    EXPECT_FALSE(articleFileExists("intern.ziel", 3));
    EXPECT_TRUE(readIni().endsWith("[Groups]\nintern.ziel/de.gross=4\n")) << readIni().toStdString();
}

// Names that hold what makes up an INI file's structure land as keys of
// [Groups] and nothing else.
TEST_F(HostileInput, StructureCharactersInGroupNamesStayInsideTheirKeys)
{
    const QByteArrayList names = {"de.[Settings]", "de.x]", "de.;y", "de.z,;de.a"};
    for (const QByteArray &name : names) {
        createGroup(name);
        postTo(name, 2);
    }
    createGroup("intern.ziel");
    startStandin();
    const QByteArray settings = "[Settings]\nintern.ziel=de.*\n";
    installTrovale(settings);

    const ProcessResult result = runTrovale();

    ASSERT_TRUE(result.ok()) << result.describe().toStdString();
    QByteArray marks;
    for (const QByteArray &name : names)
        marks += "intern.ziel/" + name + "=2\n";
    EXPECT_EQ(readIni(), settings + "[Groups]\n" + marks);
    EXPECT_EQ(store().group("intern.ziel").count, 8);
}

struct RefusedCase
{
    const char *name;
    QByteArrayList groups; // after de.gut, which feeds the target too
    QByteArray shown;      // how the message shows the skipped group
};

std::ostream &operator<<(std::ostream &os, const RefusedCase &c)
{
    return os << c.name;
}

class RefusedGroupName : public HostileInput, public ::testing::WithParamInterface<RefusedCase>
{
};

// A name whose key would not read back as its own is skipped before any of
// its articles is copied; the groups before and after it are copied, and
// the run names the skipped pair after the pass, with exit code 1.
TEST_P(RefusedGroupName, IsSkippedNamedAndTheRestCopied)
{
    createGroup("de.gut");
    postTo("de.gut", 2);
    for (const QByteArray &group : GetParam().groups) {
        createGroup(group);
        postTo(group, 3);
    }
    createGroup("de.zuletzt");
    postTo("de.zuletzt", 1);
    createGroup("intern.ziel");
    startStandin();
    const QByteArray settings = "[Settings]\nintern.ziel=de.*\n";
    installTrovale(settings);

    const ProcessResult result = runTrovale();

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_TRUE(result.err.contains("Ziel „intern.ziel“, Gruppe „" + GetParam().shown
                                    + "“: "))
        << result.err.toStdString();
    EXPECT_EQ(int(result.err.split('\n').count("Trovale")), 1) << result.err.toStdString();
    EXPECT_EQ(readIni(), settings + "[Groups]\nintern.ziel/de.gut=2\nintern.ziel/de.zuletzt=1\n");
    EXPECT_EQ(store().group("intern.ziel").count, 3);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedGroupName,
                         ::testing::Values(RefusedCase{"equalsSign", {"de.x=99"}, "de.x=99"},
                                           RefusedCase{"sameKeyInOtherCase", {"DE.GUT"}, "DE.GUT"},
                                           RefusedCase{"sectionAndKey", {"de.[Groups]=1"}, "de.[Groups]=1"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Groups whose keys the file takes for one, and one whose key it refuses,
// among others, over two runs: every pair that can be marked is copied
// exactly once, its mark matches what its target holds, each skipped pair
// is named in the one message of each run, and no group is left open.
TEST_F(HostileInput, SkippedPairsNeverStopTheOthersAndLeaveNoGroupOpen)
{
    const QByteArrayList copied = {"de.a", "de.Test", "de.z"};
    const QByteArrayList skipped = {"de.test", "de.x=1"};
    for (const QByteArray &group : {QByteArray("de.a"), QByteArray("de.Test"), QByteArray("de.x=1"),
                                    QByteArray("de.test"), QByteArray("de.z")}) {
        createGroup(group);
        postTo(group, 3);
    }
    createGroup("intern.ziel");
    recordStandinCalls();
    startStandin();
    const QByteArray settings = "[Settings]\nintern.ziel=de.*\n";
    installTrovale(settings);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        if (run == 2) {
            for (const QByteArray &group : copied + skipped)
                post(group, "Subject: " + group + " 4\n\nText\n");
        }
        const ProcessResult result = runTrovale();
        EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
        EXPECT_EQ(int(result.err.split('\n').count("Trovale")), 1) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains("2 Paare wurden übersprungen")) << result.err.toStdString();
        for (const QByteArray &group : skipped)
            EXPECT_TRUE(result.err.contains("Gruppe „" + group + "“: ")) << group.toStdString();
        EXPECT_TRUE(result.err.contains("für den von Ziel „intern.ziel“, Gruppe "
                                        "„de.Test“"))
            << result.err.toStdString();

        const qint32 articles = run == 1 ? 3 : 4;
        QByteArray marks;
        for (const QByteArray &group : copied)
            marks += "intern.ziel/" + group + '=' + QByteArray::number(articles) + '\n';
        EXPECT_EQ(readIni(), settings + "[Groups]\n" + marks);
    }

    // Each article of a copied group is in the target exactly once; the
    // skipped groups sent none.
    QHash<QByteArray, int> inTarget;
    for (const QByteArray &text : store().articleFiles("intern.ziel"))
        ++inTarget[text];
    int expected = 0;
    for (const QByteArray &group : copied) {
        for (const QByteArray &text : store().articleFiles(group)) {
            EXPECT_EQ(inTarget.value(text), 1) << group.toStdString();
            ++expected;
        }
    }
    EXPECT_EQ(store().group("intern.ziel").count, expected);

    int opened = 0;
    int closed = 0;
    for (const QByteArray &call : standinCalls()) {
        opened += call.startsWith("NewsGrpOpen\t") ? 1 : 0;
        closed += call.startsWith("NewsGrpClose\t") ? 1 : 0;
        for (const QByteArray &group : skipped)
            EXPECT_NE(call, "NewsGrpOpen\t" + group) << "a skipped group was opened";
    }
    EXPECT_EQ(opened, 2 * int(copied.size()));
    EXPECT_EQ(closed, opened);
}
} // namespace
