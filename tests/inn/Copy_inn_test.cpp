#include "InnE2eTest.h"

namespace {
// 2,000 groups in 20 hierarchies viele.h<i % 20>.
QByteArray manyGroup(int i)
{
    return "viele.h" + QByteArray::number(i % 20) + ".g" + QByteArray::number(i).rightJustified(4, '0');
}

// A body of several megabytes in lines of 76 bytes, every line numbered.
QByteArray largeBody()
{
    QByteArray body;
    for (int line = 0; body.size() < 4'000'000; ++line)
        body += QByteArray::number(line).rightJustified(8, '0') + ' ' + QByteArray(65, char('a' + line % 26)) + "\r\n";
    return body;
}

using InnCopy = InnE2eTest;

// Sources with a gap (a cancelled article), lines that begin with a dot,
// Latin-1 in Subject and body, an article of 4 MB, and a list of 2,000
// groups of which a hierarchy pattern takes 100 but one. Every hundredth
// group holds an article, all of them in that hierarchy.
TEST_F(InnCopy, SeveralGroupsIntoTwoTargetsArriveByteForByte)
{
    QByteArrayList many;
    for (int i = 0; i < 2000; ++i)
        many.append(manyGroup(i));
    inn().createGroups(QByteArrayList{"de.a", "de.b", "de.gross", "intern.eins", "intern.zwei"} + many);
    inn().start();
    feedSource("de.a", 6);
    feedSource("de.b", 5);
    inn().cancel("<3.de.b@quelle.example.org>");
    inn().feed(sourceArticle("de.gross", 1, largeBody()));
    for (int i = 1; i < 2000; i += 100)
        inn().feed(sourceArticle(manyGroup(i), 1));
    startBridge();
    installTrovale("[Settings]\n"
                   "intern.eins=de.*\n"
                   "intern.zwei=de.a,viele.h1.*,;viele.h1.g0101\n");

    const ProcessResult first = runTrovale({}, 300'000);
    ASSERT_TRUE(first.ok()) << first.describe().toStdString();

    expectExactCopy("intern.eins", {"de.a", "de.b", "de.gross"});
    QByteArrayList takenByZwei;
    for (int i = 1; i < 2000; i += 20)
        takenByZwei.append(manyGroup(i));
    takenByZwei.removeOne("viele.h1.g0101");
    expectExactCopy("intern.zwei", QByteArrayList{"de.a"} + takenByZwei);
    EXPECT_EQ(inn().articles("intern.eins").size(), 6 + 4 + 1);
    EXPECT_EQ(inn().articles("intern.zwei").size(), 6 + 19);
    const QByteArray ini = readIni();
    EXPECT_TRUE(ini.contains("intern.eins/de.b=5\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("intern.eins/de.gross=1\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("intern.zwei/viele.h1.g1901=1\n")) << ini.toStdString();
    EXPECT_FALSE(ini.contains("intern.zwei/viele.h1.g0101=")) << ini.toStdString();

    const ProcessResult second = runTrovale({}, 300'000);
    ASSERT_TRUE(second.ok()) << second.describe().toStdString();
    EXPECT_EQ(inn().articles("intern.eins").size(), 6 + 4 + 1);
    EXPECT_EQ(inn().articles("intern.zwei").size(), 6 + 19);
    EXPECT_EQ(readIni(), ini);
}

// A run of articles long enough that the bridge reads the most ahead, with
// cancelled articles and two of several megabytes among those read ahead.
TEST_F(InnCopy, LongGroupWithGapsAndLargeArticlesArrivesWhole)
{
    inn().createGroups({"de.lang", "intern.eins"});
    inn().start();
    for (int n = 1; n <= 40; ++n)
        inn().feed(sourceArticle("de.lang", n, n == 12 || n == 14 ? largeBody() : QByteArray()));
    for (const int n : {13, 20, 21, 30})
        inn().cancel("<" + QByteArray::number(n) + ".de.lang@quelle.example.org>");
    startBridge();
    installTrovale("[Settings]\nintern.eins=de.lang\n");

    const ProcessResult run = runTrovale({}, 300'000);
    ASSERT_TRUE(run.ok()) << run.describe().toStdString();

    expectExactCopy("intern.eins", {"de.lang"});
    EXPECT_EQ(inn().articles("intern.eins").size(), 40 - 4);
}
} // namespace
