#include "E2eTest.h"

#include <QFileInfo>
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

    QByteArray refusedMessage()
    {
        return "Kann nicht nach " + QFile::encodeName(trovale().iniPath()) + " schreiben";
    }
};

TEST_F(HostileInput, ArticlesOfFiftyMegabytesAndOfZeroBytesPassUnchanged)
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
    ASSERT_EQ(copied.size(), 4);
    EXPECT_TRUE(copied[0].isEmpty());
    EXPECT_TRUE(articleFileExists("intern.ziel", 1));
    EXPECT_EQ(copied[1].size(), big.size());
    EXPECT_TRUE(copied[1] == big) << "the big article changed on its way";
    EXPECT_TRUE(copied[2].isEmpty());
    EXPECT_TRUE(articleFileExists("intern.ziel", 3));
    EXPECT_EQ(copied[3], "Subject: klein\r\n\r\nText\r\n");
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
};

std::ostream &operator<<(std::ostream &os, const RefusedCase &c)
{
    return os << c.name;
}

class RefusedGroupName : public HostileInput, public ::testing::WithParamInterface<RefusedCase>
{
};

// A name whose key would not read back as its own ends the run before any
// of its articles is copied; the marks of the groups before it stay.
TEST_P(RefusedGroupName, EndsTheRunWithTheWriteErrorAndCopiesNothingOfIt)
{
    createGroup("de.gut");
    postTo("de.gut", 2);
    for (const QByteArray &group : GetParam().groups) {
        createGroup(group);
        postTo(group, 3);
    }
    createGroup("intern.ziel");
    startStandin();
    const QByteArray settings = "[Settings]\nintern.ziel=de.*\n";
    installTrovale(settings);

    const ProcessResult result = runTrovale();

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_TRUE(result.err.contains(refusedMessage())) << result.err.toStdString();
    EXPECT_EQ(int(result.err.split('\n').count("Trovale")), 1) << result.err.toStdString();
    EXPECT_EQ(readIni(), settings + "[Groups]\nintern.ziel/de.gut=2\n");
    EXPECT_EQ(store().group("intern.ziel").count, 2);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedGroupName,
                         ::testing::Values(RefusedCase{"equalsSign", {"de.x=99"}},
                                           RefusedCase{"sameKeyInOtherCase", {"DE.GUT"}},
                                           RefusedCase{"sectionAndKey", {"de.[Groups]=1"}}),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace
