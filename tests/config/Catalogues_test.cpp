#include "config/Catalogues.h"

#include "config/ConfigState.h"
#include "platform/Error.h"
#include "support/FakeNewsServer.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>

namespace {

class CataloguesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetConfigState();
        world.installFactory();
    }

    void TearDown() override { setNewsServerFactory({}); }

    void addGroups(const QByteArrayList &names)
    {
        for (const QByteArray &name : names)
            world.addGroup(name, 1, 0);
    }

    FakeNewsWorld world;
};

// ---- the hierarchy catalogue's rows -----------------------------------------

struct KatalogFall
{
    const char *name;
    QByteArrayList groups;
    QByteArrayList patterns;
    QList<qint32> counts;
};

class HierarchyCatalogue : public CataloguesTest, public ::testing::WithParamInterface<KatalogFall>
{
};

TEST_P(HierarchyCatalogue, HoldsPatternsOfTwoOrMoreGroups)
{
    const KatalogFall &f = GetParam();
    addGroups(f.groups);

    BaueKataloge();

    EXPECT_EQ(Gruppenkatalog, f.groups);
    EXPECT_EQ(Hierarchiekatalog.texts, f.patterns);
    EXPECT_EQ(Hierarchiekatalog.counts, f.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HierarchyCatalogue,
    ::testing::Values(
        KatalogFall{"DropsSingleGroupPrefix", {"de.a.x", "de.a.y", "de.b.z"}, {"de.*", "de.a.*"}, {3, 2}},
        KatalogFall{"SingleGroup", {"de.comp.lang.c"}, {}, {}},
        KatalogFall{"NoDots", {"alpha", "beta", "gamma"}, {}, {}},
        KatalogFall{"NoGroups", {}, {}, {}},
        // One row per prefix whatever its letter case, spelled as first met.
        KatalogFall{"CaseVariantsCountOnce", {"De.test", "de.other"}, {"De.*"}, {2}},
        // Letter case is ignored under the locale, beyond ASCII.
        KatalogFall{"UmlautCaseVariants", {"Äpfel.rot", "äpfel.grün"}, {"Äpfel.*"}, {2}},
        // Every dot ends a prefix, also doubled and trailing ones.
        KatalogFall{"DoubledAndTrailingDots", {"a..b", "a..c", "a.b.", "a.b.x"},
                    {"a.*", "a..*", "a.b.*"}, {4, 2, 2}},
        // Prefixes of runs of dots meet those of other groups at every length.
        KatalogFall{"RunsOfDots", {".....x", "...Y", "...y", "a"}, {".*", "..*", "...*"}, {3, 3, 3}},
        // First occurrence order, shortest prefix first within a group.
        KatalogFall{"FirstOccurrenceOrder", {"x.y.z", "a.b", "x.q", "a.c", "x.y.w"},
                    {"x.*", "x.y.*", "a.*"}, {3, 2, 2}}),
    [](const auto &info) { return std::string(info.param.name); });

// Names a hostile server may report: the group list keeps them as they
// came, and building the catalogue neither crashes nor loses one. A name
// of 64 KB of dots has 65536 prefixes; they must cost no copy each.
TEST_F(CataloguesTest, HostileNamesAreKeptAsReported)
{
    const QByteArrayList names = {QByteArray(), QByteArray("de.x\0y", 6), "de.\r\n[Settings]", " de.a ", "=.;,[]",
                                  QByteArray(64 * 1024, '.'), "de." + QByteArray(64 * 1024, 'x'), "\xff.\xfe"};
    addGroups(names);

    BaueKataloge();

    EXPECT_EQ(Gruppenkatalog, names);
    EXPECT_EQ(Hierarchiekatalog.texts.size(), Hierarchiekatalog.counts.size());
    EXPECT_TRUE(Hierarchiekatalog.texts.contains("de.*"));
}

// ---- once per run ---------------------------------------------------------------

TEST_F(CataloguesTest, SecondCallAsksTheServerNoMore)
{
    addGroups({"de.a", "de.b"});
    BaueKataloge();
    const QStringList logAfterFirst = world.log;
    world.addGroup("de.c", 1, 0);

    BaueKataloge();

    EXPECT_EQ(world.log, logAfterFirst);
    EXPECT_EQ(Gruppenkatalog, QByteArrayList({"de.a", "de.b"}));
    EXPECT_EQ(Hierarchiekatalog.texts, QByteArrayList({"de.*"}));
}

struct FehlerFall
{
    const char *name;
    bool failCreate;
    QString failOn;
};

class CataloguesFailure : public CataloguesTest, public ::testing::WithParamInterface<FehlerFall>
{
};

// A failure passes on and leaves both catalogues empty and not built, also
// when some names were fetched before it; the next call builds them whole.
TEST_P(CataloguesFailure, LeavesNothingAndIsTriedAgain)
{
    const FehlerFall &f = GetParam();
    addGroups({"de.a", "de.b", "de.c", "de.d"});
    world.failCreate = f.failCreate;
    world.failOn = f.failOn;

    EXPECT_THROW(BaueKataloge(), AutomationError);
    EXPECT_FALSE(KatalogeGebaut);
    EXPECT_TRUE(Gruppenkatalog.isEmpty());
    EXPECT_TRUE(Hierarchiekatalog.texts.isEmpty());
    EXPECT_TRUE(Hierarchiekatalog.counts.isEmpty());
    EXPECT_EQ(world.objectsAlive, 0);

    // Still failing: reported again, still nothing kept.
    EXPECT_THROW(BaueKataloge(), AutomationError);
    EXPECT_FALSE(KatalogeGebaut);
    EXPECT_TRUE(Gruppenkatalog.isEmpty());

    world.failCreate = false;
    world.failOn.clear();
    EXPECT_NO_THROW(BaueKataloge());
    EXPECT_TRUE(KatalogeGebaut);
    EXPECT_EQ(Gruppenkatalog, QByteArrayList({"de.a", "de.b", "de.c", "de.d"}));
    EXPECT_EQ(Hierarchiekatalog.texts, QByteArrayList({"de.*"}));
    EXPECT_EQ(Hierarchiekatalog.counts, QList<qint32>({4}));
}

// ---- the wait cursor --------------------------------------------------------------

std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

// While the names are fetched the cursor is the wait cursor; afterwards the
// application's own cursor is back, whether the build succeeded or failed.
TEST_P(CataloguesFailure, WaitCursorShowsWhileFetchingAndGoesAfterwards)
{
    const FehlerFall &f = GetParam();
    addGroups({"de.a", "de.b", "de.c", "de.d"});
    std::optional<Qt::CursorShape> whileFetching;
    world.onRelease = [&] { whileFetching = overrideShape(); };

    world.failCreate = f.failCreate;
    world.failOn = f.failOn;
    EXPECT_THROW(BaueKataloge(), AutomationError);
    EXPECT_EQ(overrideShape(), std::nullopt);

    world.failCreate = false;
    world.failOn.clear();
    BaueKataloge();
    EXPECT_EQ(whileFetching, Qt::WaitCursor);
    EXPECT_EQ(overrideShape(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CataloguesFailure,
    ::testing::Values(FehlerFall{"Midway", false, QStringLiteral("NewsGrpName(2")},
                      FehlerFall{"AtCount", false, QStringLiteral("NewsGrpCount")},
                      FehlerFall{"AtCreate", true, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
