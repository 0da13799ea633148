#include "config/HierarchyTools.h"

#include <gtest/gtest.h>

namespace {

const QString ErsteZeile = QStringLiteral("\" enthält zur Zeit folgende Gruppen:\r\n");

QString anzeige(const char *h, const char *liste)
{
    return QStringLiteral("Die Hierarchie \"") + QString::fromUtf8(h) + ErsteZeile
           + QString::fromUtf8(liste);
}

// ---- listing of a hierarchy ----------------------------------------------

struct AnzeigeFall
{
    const char *name;
    QByteArray entry;
    QByteArray target;
    QByteArrayList catalogue;
    QString expected;
};

class HierarchieAnzeige : public ::testing::TestWithParam<AnzeigeFall>
{
};

TEST_P(HierarchieAnzeige, ListsTheGroupsUnderTheHierarchy)
{
    const AnzeigeFall &f = GetParam();
    EXPECT_EQ(hierarchieAnzeige(f.entry, f.target, f.catalogue), f.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HierarchieAnzeige,
    ::testing::Values(
        // Last catalogue group first, each in the catalogue's spelling; the
        // heading names the hierarchy lower-cased and without ";".
        AnzeigeFall{"ExcludedMixedCase", ";De.Comp.*", "de.all",
                    {"de.comp.a", "de.misc", "De.Comp.B", "de.comp", "de.compx", "de.comp.lang.c"},
                    anzeige("de.comp.*", "\r\n  de.comp.lang.c\r\n  De.Comp.B\r\n  de.comp.a")},
        AnzeigeFall{"EmptyCatalogue", "de.*", "de.all", {},
                    anzeige("de.*", "")},
        AnzeigeFall{"NoGroupUnder", "alt.*", "de.all", {"de.a", "de.b", "alt"},
                    anzeige("alt.*", "")},
        // The target is left out in any spelling; the list does not care
        // which groups are sources already.
        AnzeigeFall{"TargetLeftOut", "de.*", "De.All", {"de.all", "de.x", "DE.ALL", "de.y"},
                    anzeige("de.*", "\r\n  de.y\r\n  de.x")},
        // A group that is exactly the prefix belongs; a shorter one does not.
        AnzeigeFall{"PrefixLength", "de.*", "x", {"de", "de.", "d"},
                    anzeige("de.*", "\r\n  de.")},
        // Only ASCII letters are lowered: "Ä" stays and does not match "ä".
        AnzeigeFall{"UmlautNotFolded", "DE.Ä.*", "x", {"de.ä.x", "de.Ä.y", "DE.Ä.z"},
                    anzeige("de.Ä.*", "\r\n  DE.Ä.z\r\n  de.Ä.y")}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- hierarchy into groups ------------------------------------------------

struct WandelFall
{
    const char *name;
    QByteArrayList sources;
    qsizetype index;
    QByteArray target;
    QByteArrayList catalogue;
    QByteArrayList expected;
};

class HierarchieInGruppen : public ::testing::TestWithParam<WandelFall>
{
};

TEST_P(HierarchieInGruppen, ReplacesTheEntryByItsGroups)
{
    const WandelFall &f = GetParam();
    SourceList sources = f.sources;
    hierarchieInGruppen(sources, f.index, f.target, f.catalogue);
    EXPECT_EQ(sources, f.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HierarchieInGruppen,
    ::testing::Values(
        // Catalogue order at the entry's row, the entries after it follow;
        // the target is never added.
        WandelFall{"CatalogueOrderAtRow", {"x.y", "de.*", "z"}, 1, "de.all",
                   {"de.all", "de.a", "other.c", "De.B", "de.c"},
                   {"x.y", "de.a", "De.B", "de.c", "z"}},
        // Groups already present, plain or excluded, in any letter case
        // under the locale ("Ä" equals "ä"), stay where they are.
        WandelFall{"SkipsPresentEntries", {"de.b", "De.*", ";DE.C", "de.Ä"}, 1, "x",
                   {"de.a", "de.b", "de.c", "de.ä", "de.d"},
                   {"de.b", "de.a", "de.d", ";DE.C", "de.Ä"}},
        WandelFall{"ExcludedYieldsExcluded", {"de.all", ";de.comp.*"}, 1, "de.all",
                   {"de.comp.a", "de.misc", "de.comp.b"},
                   {"de.all", ";de.comp.a", ";de.comp.b"}},
        // A plain group in the list keeps an excluded hierarchy from adding
        // it, and the other way round.
        WandelFall{"PlainBlocksExcluded", {"de.a", ";de.*"}, 1, "x", {"de.a", "de.b"},
                   {"de.a", ";de.b"}},
        WandelFall{"ExcludedBlocksPlain", {";de.a", "de.*"}, 1, "x", {"de.a", "de.b"},
                   {";de.a", "de.b"}},
        WandelFall{"EmptyCatalogue", {"a", "de.*", "b"}, 1, "x", {}, {"a", "b"}},
        WandelFall{"NothingUnder", {"de.*"}, 0, "x", {"alt.a"}, {}},
        // Two spellings of one group: the walk runs backward, so the later
        // one is added and the earlier counts as present.
        WandelFall{"SpellingsOfOneGroup", {"de.*"}, 0, "x", {"De.X", "de.x"}, {"de.x"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- group into hierarchy ---------------------------------------------------

struct G2HFall
{
    const char *name;
    QByteArrayList sources;
    qsizetype index;
    QByteArrayList expected;
    qsizetype expectedIndex;
};

class GruppeInHierarchie : public ::testing::TestWithParam<G2HFall>
{
};

TEST_P(GruppeInHierarchie, ReplacesTheGroupByItsParent)
{
    const G2HFall &f = GetParam();
    SourceList sources = f.sources;
    EXPECT_EQ(gruppeInHierarchie(sources, f.index), f.expectedIndex);
    EXPECT_EQ(sources, f.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GruppeInHierarchie,
    ::testing::Values(
        // Removes excluded siblings, deeper groups and hierarchies of the
        // same parent; keeps plain entries and the shorter ";de.comp".
        G2HFall{"ExcludedEntry",
                {";de.comp.y", "de.comp.y", ";de.comp.x", ";DE.COMP.lang.*", "de.comp", ";de.comp",
                 ";de.comp.x.y", "de.comp.*"},
                2, {"de.comp.y", ";de.comp.*", "de.comp", ";de.comp", "de.comp.*"}, 1},
        G2HFall{"PlainEntry", {"De.Comp.X", "de.comp.y", ";de.comp.z", "de.compx"}, 0,
                {"De.Comp.*", ";de.comp.z", "de.compx"}, 0},
        G2HFall{"NoDotNothingChanges", {"a.b", "nodot", "a.c"}, 1, {"a.b", "nodot", "a.c"}, -1},
        // Two removed rows above the entry: it moves from row 3 to row 1.
        G2HFall{"RowBookkeeping", {"de.a.x", "de.a.y", "other", "de.a.z", "de.a.*"}, 3,
                {"other", "de.a.*"}, 1},
        G2HFall{"TrailingDot", {"de.a.", "de.a.b"}, 0, {"de.a.*"}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
