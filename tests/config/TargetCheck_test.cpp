/*
 * Fills the global table Ziele and asks pruefeZiele() for the first row that cannot be stored, and
 * zeileVonZiel() for the row of a name. Row numbers are zero-based in the results and one-based in
 * the message text. As the table is shared state, the fixture resets the configuration before and
 * after each test.
 */
#include "config/TargetCheck.h"

#include "config/ConfigState.h"

#include <gtest/gtest.h>

namespace {

struct Zeile
{
    QByteArray name;
    QByteArrayList quellen;
};

// Replaces the whole table; each row owns a newly made SourceList.
void setzeZiele(const std::vector<Zeile> &zeilen)
{
    Ziele.clear();
    for (const Zeile &zeile : zeilen)
        Ziele.push_back({zeile.name, std::make_unique<SourceList>(zeile.quellen)});
}

class TargetCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { resetConfigState(); }
    void TearDown() override { resetConfigState(); }
};

// Semicolons, commas, blanks, empty sources and even "=" are allowed in a source, as is a target
// without sources. A table with no rows passes too.
TEST_F(TargetCheckTest, StorableTableHasNoFault)
{
    setzeZiele({{"de.all", {"de.test", ";de.comp.*", "", " a ", "x,y"}},
                {"leer", {}},
                {"\xc3\x84rger", {"\xc3\xa4"}},
                {"a b", {"="}}});
    EXPECT_EQ(pruefeZiele(), std::nullopt);
    Ziele.clear();
    EXPECT_EQ(pruefeZiele(), std::nullopt);
}

// The first refused row is named, also when a later row is refused too.
TEST_F(TargetCheckTest, NamesTheFirstRefusedRow)
{
    setzeZiele({{"ok", {}}, {"a=b", {}}, {"", {}}});
    const std::optional<ZielFehler> fehler = pruefeZiele();
    ASSERT_TRUE(fehler);
    // Index 1 is the row called "Zeile 2" in the text. Row 2, with its empty name, is refused as
    // well but not mentioned.
    EXPECT_EQ(fehler->zeile, 1);
    EXPECT_EQ(fehler->text, QStringLiteral("Die Zielgruppe \"a=b\" (Zeile 2) kann nicht gespeichert werden. "
                                           "Der Name enthält ein Gleichheitszeichen.\n\n"
                                           "Bitte ändern oder löschen Sie diesen Eintrag."));
}

// Names one to the INI file under its own letter-case rule, non-ASCII
// letters included; the later row is named, with the earlier one.
TEST_F(TargetCheckTest, NamesTheLaterOfTwoRowsWithOneKey)
{
    // The names are "Ä.x" and "ä.X" in UTF-8, equal once letter case is ignored.
    setzeZiele({{"\xc3\x84.x", {"a"}}, {"b", {}}, {"\xc3\xa4.X", {"c"}}});
    const std::optional<ZielFehler> fehler = pruefeZiele();
    ASSERT_TRUE(fehler);
    EXPECT_EQ(fehler->zeile, 2);
    EXPECT_TRUE(fehler->text.contains(QStringLiteral("\"ä.X\" (Zeile 3)"))) << fehler->text.toStdString();
    EXPECT_TRUE(fehler->text.contains(QStringLiteral("\"Ä.x\" (Zeile 1)"))) << fehler->text.toStdString();
}

TEST_F(TargetCheckTest, NamesASourceThatBreaksTheLine)
{
    setzeZiele({{"t", {"de.a", "de.b\r"}}});
    const std::optional<ZielFehler> fehler = pruefeZiele();
    ASSERT_TRUE(fehler);
    EXPECT_EQ(fehler->zeile, 0);
    EXPECT_TRUE(fehler->text.contains(QStringLiteral("Die Quelle \"de.b\r\" enthält einen Zeilenumbruch")));
}

TEST_F(TargetCheckTest, RowOfTargetIgnoresLetterCaseAsTheFileDoes)
{
    setzeZiele({{"De.Test", {}}, {"\xc3\x84", {}}, {"", {}}});
    EXPECT_EQ(zeileVonZiel("de.test"), 0);
    EXPECT_EQ(zeileVonZiel("DE.TEST"), 0);
    EXPECT_EQ(zeileVonZiel("\xc3\xa4"), 1);
    // An empty name is looked up like any other and finds row 2; -1 is kept for names that no row
    // has.
    EXPECT_EQ(zeileVonZiel(""), 2);
    EXPECT_EQ(zeileVonZiel("de.test2"), -1);
}

} // namespace
