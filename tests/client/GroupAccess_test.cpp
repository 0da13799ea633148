/*
 * Checks opening a group, loading an article and fetching the list of groups, both when the server
 * answers and when a call throws. OeffneGruppe and LadeArtikel use the walker's server object and
 * report through the walk-state globals, and a group has to be open before an article can be
 * loaded. HoleGruppenliste instead creates a server object of its own through the factory,
 * releases it again and fills the list it is given. The fake server logs its calls, so the tests
 * can compare their order as well as the results.
 */
#include "client/GroupAccess.h"

#include "client/ArticleCopy.h"
#include "client/WalkState.h"
#include "platform/Error.h"
#include "support/FakeNewsServer.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace {

class GroupAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetWalkState();
        // A last number below the first describes a group without articles.
        world.addGroup("de.leer", 1, 0);
        world.addGroup("de.quelle", 5, 9);
    }

    void TearDown() override
    {
        resetWalkState();
        // A factory set by a test refers to this fixture or its world and must not outlast them.
        setNewsServerFactory(nullptr);
    }

    // The walker's state for the group de.quelle, before its callback.
    void enterQuelle()
    {
        Server = std::make_unique<FakeNewsServer>(world);
        GruppenName = "de.quelle";
        GruppeOffen = false;
        // The mark for no article loaded is -1, since 0 is a valid article number.
        ArtikelNr = -1;
    }

    FakeNewsWorld world;
};

TEST_F(GroupAccessTest, oeffneGruppeOpensTheCurrentGroupAndReadsItsRange)
{
    enterQuelle();

    OeffneGruppe();

    EXPECT_TRUE(GruppeOffen);
    // de.quelle was added second: its index in the world is 1 and its handle is 2.
    EXPECT_EQ(GruppenHandle, 2);
    EXPECT_EQ(ArtikelNrMin, 5);
    EXPECT_EQ(ArtikelNrMax, 9);
    EXPECT_EQ(world.log, QStringList({QStringLiteral("NewsGrpOpen(de.quelle)"),
                                      QStringLiteral("NewsArtNoMin(2)"),
                                      QStringLiteral("NewsArtNoMax(2)")}));
    EXPECT_EQ(ArtikelNr, -1) << "opening loads no article";
}

class OeffneGruppeFailure : public GroupAccessTest, public ::testing::WithParamInterface<const char *>
{
};

// The group counts as open only once all three calls have succeeded. A failure while reading the
// range therefore leaves GruppeOffen false, although NewsGrpOpen itself has already gone through.
TEST_P(OeffneGruppeFailure, leavesTheGroupClosed)
{
    enterQuelle();
    world.failOn = QString::fromLatin1(GetParam());

    EXPECT_THROW(OeffneGruppe(), AutomationError);

    EXPECT_FALSE(GruppeOffen);
    // The fake logs a call before it lets it fail, so the failing call has to be the last entry.
    EXPECT_TRUE(world.log.last().startsWith(world.failOn)) << "no call after the failed one";
}

INSTANTIATE_TEST_SUITE_P(EachCall, OeffneGruppeFailure,
                         ::testing::Values("NewsGrpOpen", "NewsArtNoMin", "NewsArtNoMax"));

TEST_F(GroupAccessTest, ladeArtikelLoadsTextAndNumber)
{
    enterQuelle();
    OeffneGruppe();

    LadeArtikel(6);

    EXPECT_EQ(Artikel, QByteArray("de.quelle article 6\r\n"));
    EXPECT_EQ(ArtikelNr, 6);
    EXPECT_EQ(world.log.last(), QStringLiteral("NewsArtText(2,6)"));
}

// LadeArtikel does not compare the number with the range of 5 to 9 but leaves the answer to the
// server. An empty text is a valid result, so whether an article is loaded shows in ArtikelNr and
// not in Artikel.
TEST_F(GroupAccessTest, ladeArtikelAsksNumbersOutsideTheRangeAndKeepsAnEmptyText)
{
    enterQuelle();
    OeffneGruppe();
    LadeArtikel(6);

    LadeArtikel(100);

    EXPECT_EQ(world.log.last(), QStringLiteral("NewsArtText(2,100)"));
    EXPECT_TRUE(Artikel.isEmpty());
    EXPECT_EQ(ArtikelNr, 100);
}

// Text and number change together, and only after the server has answered. Setting the number
// first would leave 7 standing beside the text of article 6.
TEST_F(GroupAccessTest, failedLoadKeepsThePreviousArticle)
{
    enterQuelle();
    OeffneGruppe();
    LadeArtikel(6);
    world.failOn = QStringLiteral("NewsArtText");

    EXPECT_THROW(LadeArtikel(7), AutomationError);

    EXPECT_EQ(Artikel, QByteArray("de.quelle article 6\r\n"));
    EXPECT_EQ(ArtikelNr, 6);
}

// SpeichereArtikelKopie must test for -1 here. A test for a positive number would treat article 0
// as missing and end the process.
TEST_F(GroupAccessTest, articleNumberZeroCountsAsLoaded)
{
    enterQuelle();
    world.groups[1].articles.insert(0, "Path: x\r\n\r\nnull\r\n");
    OeffneGruppe();
    LadeArtikel(0);

    SpeichereArtikelKopie("alt.ziel", QByteArray());

    ASSERT_EQ(world.imported.size(), 1);
    EXPECT_EQ(world.imported[0].second, QByteArray("Path: x\r\n\r\nnull\r\n"));
}

TEST_F(GroupAccessTest, holeGruppenlisteReplacesTheListWithTheServersNames)
{
    world.installFactory();
    // Old entries show whether the list is replaced or merely appended to.
    QByteArrayList list{"alt.vorher", "de.vorher"};

    HoleGruppenliste(list);

    EXPECT_EQ(list, QByteArrayList({"de.leer", "de.quelle"}));
    EXPECT_EQ(world.objectsCreated, 1);
    EXPECT_EQ(world.objectsAlive, 0);
    EXPECT_EQ(Server, nullptr) << "its own object, not the walker's";
    EXPECT_EQ(world.log, QStringList({QStringLiteral("create(Tessaro.App)"),
                                      QStringLiteral("NewsGrpCount"),
                                      QStringLiteral("NewsGrpName(0)"),
                                      QStringLiteral("NewsGrpName(1)"),
                                      QStringLiteral("release")}));
}

// A server that reports a given group count.
class FixedCountServer : public FakeNewsServer
{
public:
    FixedCountServer(FakeNewsWorld &world, qint32 count) : FakeNewsServer(world), m_count(count) {}
    qint32 NewsGrpCount() override { return m_count; }

private:
    qint32 m_count;
};

class HoleGruppenlisteCount : public GroupAccessTest, public ::testing::WithParamInterface<qint32>
{
};

// A count of zero or less means no groups and is not an error. INT_MIN is the edge case, because a
// last index computed as count minus one would overflow. The walk, by contrast, raises
// IntegerOverflow for that same count.
TEST_P(HoleGruppenlisteCount, zeroOrLessGivesAnEmptyList)
{
    setNewsServerFactory([this](const QString &) -> std::unique_ptr<NewsServer> {
        return std::make_unique<FixedCountServer>(world, GetParam());
    });
    QByteArrayList list{"alt.vorher"};

    HoleGruppenliste(list);

    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(world.objectsAlive, 0);
    EXPECT_FALSE(world.log.join(QLatin1Char(' ')).contains(QStringLiteral("NewsGrpName")));
}

INSTANTIATE_TEST_SUITE_P(Counts, HoleGruppenlisteCount, ::testing::Values(0, -1, INT_MIN));

TEST_F(GroupAccessTest, holeGruppenlisteWithoutGroups)
{
    world.groups.clear();
    world.installFactory();
    QByteArrayList list{"alt.vorher"};

    HoleGruppenliste(list);

    EXPECT_TRUE(list.isEmpty());
}

struct ListFailure
{
    // Stays empty when it is the creation of the object that fails.
    const char *failOn;
    bool failCreate;
    QByteArrayList expectedList;
};

void PrintTo(const ListFailure &c, std::ostream *out)
{
    *out << (c.failCreate ? "create" : c.failOn);
}

class HoleGruppenlisteFailure : public GroupAccessTest,
                                public ::testing::WithParamInterface<ListFailure>
{
};

// The old entries are dropped even if the server object cannot be created, and the names are then
// added one by one. When NewsGrpName(2) fails, the names with index 0 and 1 remain in the list.
// The caller thus gets a partial list together with the error.
TEST_P(HoleGruppenlisteFailure, leavesWhatWasFetchedAndReleasesTheObject)
{
    // With the two groups from SetUp this makes four, so the failing index 2 lies in the middle of
    // the list.
    world.addGroup("de.drei", 1, 0);
    world.addGroup("de.vier", 1, 0);
    world.failOn = QString::fromLatin1(GetParam().failOn);
    world.failCreate = GetParam().failCreate;
    world.installFactory();
    QByteArrayList list{"alt.vorher"};

    EXPECT_THROW(HoleGruppenliste(list), AutomationError);

    EXPECT_EQ(list, GetParam().expectedList);
    EXPECT_EQ(world.objectsAlive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HoleGruppenlisteFailure,
    ::testing::Values(ListFailure{"", true, {}}, ListFailure{"NewsGrpCount", false, {}},
                      ListFailure{"NewsGrpName(0)", false, {}},
                      ListFailure{"NewsGrpName(2)", false, {"de.leer", "de.quelle"}}));

} // namespace
