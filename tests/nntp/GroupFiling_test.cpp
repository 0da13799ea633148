/*
 * Checks two functions against fixed data, with no server involved: activeFlag, which picks a
 * group's flag out of a LIST ACTIVE answer, and flagProblem, which turns such a flag into a German
 * message when articles would not be filed in the group itself. The two have separate case tables
 * and share no state. The name in a case labels it in the test's name and in failure output.
 */
#include "GroupFiling.h"

#include <gtest/gtest.h>

namespace {
// de.ziel stands beside de.ziel.x, and a case asks for de.zie, so a match by prefix would show.
// The last line ends after three fields and so has no flag.
const QByteArray Active = "de.a 12 1 y\r\n"
                          "de.ziel 0 1 m\r\n"
                          "de.ziel.x 0 1 y\r\n"
                          "de.alt 0 1 =de.neu\r\n"
                          "de.ohne 0 1\r\n";

struct FlagCase
{
    const char *name;
    QByteArray group;
    // nullopt means the group has no line; an empty array means it has a line without a fourth
    // field.
    std::optional<QByteArray> flag;
};

std::ostream &operator<<(std::ostream &os, const FlagCase &c)
{
    return os << c.name;
}

class ActiveFlag : public ::testing::TestWithParam<FlagCase>
{
};

TEST_P(ActiveFlag, IsTheFourthFieldOfTheGroupsOwnLine)
{
    EXPECT_EQ(activeFlag(Active, GetParam().group), GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActiveFlag,
                         ::testing::Values(FlagCase{"filed", "de.a", QByteArray("y")},
                                           FlagCase{"moderated", "de.ziel", QByteArray("m")},
                                           FlagCase{"alias", "de.alt", QByteArray("=de.neu")},
                                           FlagCase{"noFlag", "de.ohne", QByteArray()},
                                           FlagCase{"prefixOfAListedName", "de.zie", std::nullopt},
                                           FlagCase{"notListed", "de.fehlt", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ProblemCase
{
    const char *name;
    QByteArray flag;
    const char *words; // part of the problem; null: no problem
};

std::ostream &operator<<(std::ostream &os, const ProblemCase &c)
{
    return os << c.name;
}

class FlagProblem : public ::testing::TestWithParam<ProblemCase>
{
};

TEST_P(FlagProblem, NamesWhereTheServerFilesInstead)
{
    const QString problem = flagProblem(QStringLiteral("de.ziel"), GetParam().flag);
    if (!GetParam().words) {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return;
    }
    // Start, telling words and remedy are compared separately, so the wording between them may
    // change.
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Die Zielgruppe de.ziel "))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QString::fromUtf8(GetParam().words))) << problem.toStdString();
    EXPECT_TRUE(problem.endsWith(QStringLiteral("Ändern mit: ctlinnd changegroup de.ziel y"))) << problem.toStdString();
}

// y, n and a missing flag must give an empty problem.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagProblem,
    ::testing::Values(ProblemCase{"filed", "y", nullptr}, ProblemCase{"filedNoPosting", "n", nullptr},
                      ProblemCase{"noFlag", "", nullptr}, ProblemCase{"moderated", "m", "moderiert (Kennzeichen m)"},
                      ProblemCase{"closed", "x", "keine Artikel an (Kennzeichen x)"},
                      ProblemCase{"junk", "j", "in junk ab"},
                      ProblemCase{"alias", "=de.neu", "anderer Name für de.neu (Kennzeichen =de.neu)"},
                      ProblemCase{"unknown", "q", "Kennzeichen q;"}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
