/*
 * Checks the German warnings about settings that keep articles from being copied: sources that hit
 * no group, targets without a source and copy marks above the highest article number. A pass is
 * played through in order: start takes the targets, noteGroup the server's groups and noteMark the
 * marks, and only then are the verdict and the lines read. The table does this with one target per
 * case, and the last test runs two passes on one object.
 */
#include "app/PassWarnings.h"

#include <gtest/gtest.h>

namespace {

struct Mark
{
    const char *target;
    const char *group;
    qint32 mark;
    qint32 highest;
};

struct WarningCase
{
    // Becomes part of the test name, so it must be unique in the table and free of blanks and
    // punctuation.
    const char *name;
    const char *target;
    // Held by value because GoogleTest copies the parameters, which a unique_ptr inside would
    // forbid. An empty list and no list are separate cases that expect the same warning.
    std::optional<SourceList> sources; // none: a released list
    std::vector<Mark> marks;
    bool feedsNothing;
    std::vector<std::string> lines;
};

// "De.Test" has capitals on purpose: the source "de.test" must still count as hit.
const QByteArrayList ServerGroups = {"de.rec.fahrrad", "de.comp.os.linux", "De.Test", "intern.sammlung"};

class PassWarningsTable : public ::testing::TestWithParam<WarningCase>
{
};

TEST_P(PassWarningsTable, NamesWhatLeavesArticlesAway)
{
    const WarningCase &c = GetParam();
    std::vector<Ziel> ziele;
    // Builds a fresh list for the row from the constant parameter, or a null pointer where the
    // case has none.
    ziele.push_back({c.target, c.sources ? std::make_unique<SourceList>(*c.sources) : nullptr});

    PassWarnings warnings;
    warnings.start(ziele);
    for (const QByteArray &group : ServerGroups)
        warnings.noteGroup(group);
    for (const Mark &m : c.marks)
        warnings.noteMark(m.target, m.group, m.mark, m.highest);

    // One dead source is enough for true: in the case "Blank" the first source does hit a group,
    // but the second, with its stray blank, does not.
    EXPECT_EQ(warnings.configurationFeedsNothing(), c.feedsNothing);
    std::vector<std::string> lines;
    for (const QString &line : warnings.lines(QStringLiteral("/home/anna/trovale")))
        lines.push_back(line.toStdString());
    EXPECT_EQ(lines, c.lines);
}

// A mark warns only above the highest number: 3 over 1 does, 2 at 2 does not, and neither makes
// the configuration count as feeding nothing. The suggested command has to survive a shell, so the
// apostrophe in "de.it's" closes the quotes, follows as \' and opens them again; the C++ literal
// doubles that backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassWarningsTable,
    ::testing::Values(
        WarningCase{"Typo", "intern.sammlung", SourceList{"de.rec.fahrad"}, {}, true,
                    {"Trovale: Die Quelle „de.rec.fahrad“ des Ziels „intern.sammlung“ passt auf keine Gruppe des "
                     "Servers (Tippfehler, Leerzeichen, oder gibt es die Gruppe nicht?)."}},
        WarningCase{"Blank", "intern.sammlung", SourceList{"de.rec.fahrrad", "de.comp.os. linux"}, {}, true,
                    {"Trovale: Die Quelle „de.comp.os. linux“ des Ziels „intern.sammlung“ passt auf keine Gruppe "
                     "des Servers (Tippfehler, Leerzeichen, oder gibt es die Gruppe nicht?)."}},
        WarningCase{"EmptyList", "intern.sammlung", SourceList{}, {}, true,
                    {"Trovale: Das Ziel „intern.sammlung“ hat keine Quelle und bekommt keine Artikel."}},
        WarningCase{"OnlyEmptyAndExclusions", "intern.sammlung", SourceList{"", ";de.rec.*"}, {}, true,
                    {"Trovale: Das Ziel „intern.sammlung“ hat keine Quelle und bekommt keine Artikel."}},
        WarningCase{"ReleasedList", "intern.sammlung", std::nullopt, {}, true,
                    {"Trovale: Das Ziel „intern.sammlung“ hat keine Quelle und bekommt keine Artikel."}},
        WarningCase{"StarAloneHitsNothing", "intern.sammlung", SourceList{"*"}, {}, true,
                    {"Trovale: Die Quelle „*“ des Ziels „intern.sammlung“ passt auf keine Gruppe des Servers "
                     "(Tippfehler, Leerzeichen, oder gibt es die Gruppe nicht?)."}},
        WarningCase{"MarkAboveHighest", "intern.sammlung", SourceList{"de.*"}, {{"intern.sammlung", "de.test", 3, 1}},
                    false,
                    {"Trovale: Die Kopiermarke 3 von Ziel „intern.sammlung“, Gruppe „de.test“ liegt über der "
                     "höchsten Artikelnummer 1 der Gruppe (Server gewechselt oder Gruppe neu angelegt?); die "
                     "Artikel bis 1 kommen nicht. Damit der nächste Lauf sie kopiert: trovale-konfig --ordner "
                     "/home/anna/trovale marken-loeschen intern.sammlung/de.test"}},
        WarningCase{"MarkNameQuotedForTheShell", "intern.sammlung", SourceList{"de.*"},
                    {{"intern.sammlung", "de.it's", 9, 0}}, false,
                    {"Trovale: Die Kopiermarke 9 von Ziel „intern.sammlung“, Gruppe „de.it's“ liegt über der "
                     "höchsten Artikelnummer 0 der Gruppe (Server gewechselt oder Gruppe neu angelegt?); die "
                     "Artikel bis 0 kommen nicht. Damit der nächste Lauf sie kopiert: trovale-konfig --ordner "
                     "/home/anna/trovale marken-loeschen 'intern.sammlung/de.it'\\''s'"}},
        // Silent cases: every source hit a group (in any letter case), a
        // mark at or below the highest number, an exclusion that hits nothing.
        WarningCase{"AllInOrder", "intern.sammlung", SourceList{"de.test", "de.comp.*", ";at.nirgends.*"},
                    {{"intern.sammlung", "de.test", 2, 2}, {"intern.sammlung", "de.test", 0, 5}}, false, {}}),
    [](const ::testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.name); });

// The first pass leaves both kinds of trouble behind, a source without a group and a mark of 9
// over 1, so anything carried over would show up in the second.
TEST(PassWarnings, StartForgetsTheLastPass)
{
    std::vector<Ziel> ziele;
    ziele.push_back({"intern.sammlung", std::make_unique<SourceList>(SourceList{"de.fehlt"})});
    PassWarnings warnings;
    warnings.start(ziele);
    warnings.noteMark("intern.sammlung", "de.fehlt", 9, 1);
    ziele[0].quellen->front() = "de.test";
    // Has to come after the source is changed and before noteGroup, so that "de.test" is the
    // source looked for and its hit belongs to the new pass.
    warnings.start(ziele);
    warnings.noteGroup("de.test");
    EXPECT_FALSE(warnings.configurationFeedsNothing());
    EXPECT_TRUE(warnings.lines(QStringLiteral("/tmp")).isEmpty());
}

} // namespace
