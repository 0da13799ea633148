/*
 * Runs the copying of a loaded article and the header search beneath it against a fake server that
 * records what is imported. Both routines take their input from the walk-state globals: a test
 * puts a text into Artikel, calls SpeichereArtikelKopie or SucheKopfzeile, and then compares the
 * recorded import, ArtikelKopie or the output arguments. A copy with a prefix is rewritten and
 * kept in ArtikelKopie, while a text that goes out unchanged leaves ArtikelKopie alone. The
 * globals outlive a single test, so the fixture resets them before and after.
 */
#include "client/ArticleCopy.h"

#include "client/WalkState.h"
#include "support/FakeNewsServer.h"
#include "support/TestArticles.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The two articles of the Message-ID rewrite, as the fuzzer's seeds have
// them too, and the copies that the pass stores of them.
const QByteArray example1Loaded = testArticle("message-id-in-the-middle");
const QByteArray example1Stored = testArticle("message-id-in-the-middle.copy");
const QByteArray example2Loaded = testArticle("message-id-folded-first");
const QByteArray example2Stored = testArticle("message-id-folded-first.copy");

// Stands in ArtikelKopie before the call and differs from the texts under test, so a check can
// tell a copy that was left alone from one that was cleared or rewritten.
const QByteArray earlierCopy = "X-Message-ID: <fremd>\r\nMessage-ID: <9-fremd>\r\n\r\nanderer\r\n";

// A group open with an article loaded, as the copying pass leaves it.
class ArticleCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetWalkState();
        world.addGroup("de.quelle", 1, 3);
        Server = std::make_unique<FakeNewsServer>(world);
        // An open group and an article number other than -1 are preconditions of
        // SpeichereArtikelKopie, which otherwise ends the process. They are set by hand so that
        // the test does not depend on OeffneGruppe and LadeArtikel.
        GruppeOffen = true;
        GruppenHandle = 1;
        ArtikelNr = 2;
        ArtikelKopie = earlierCopy;
    }

    // The fake server in the global Server refers to world, so the globals are reset while the
    // fixture still exists.
    void TearDown() override { resetWalkState(); }

    // The first import flag tells whether the text keeps its own Message-ID: true for a text
    // stored as loaded, false for a rewritten one. The second is expected to be false in both
    // cases.
    void expectOneImport(const QByteArray &text, bool keepsMessageId)
    {
        // Guards the index 0 below. A failed ASSERT leaves only this helper, so the calling test
        // still runs its remaining checks.
        ASSERT_EQ(world.imported.size(), 1);
        EXPECT_EQ(world.imported[0].first, QByteArray("alt.ziel"));
        EXPECT_EQ(world.imported[0].second, text);
        EXPECT_EQ(world.importFlags[0], qMakePair(keepsMessageId, false));
    }

    FakeNewsWorld world;
};

// An article as loaded and its copy as stored with the prefix "2-".
struct CopyCase
{
    const char *name;
    QByteArray loaded;
    // Stays empty in the cases of ArticleCopyUnchanged, which compare the import with the loaded
    // text instead.
    QByteArray stored;
};

void PrintTo(const CopyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ArticleCopyCase : public ArticleCopyTest, public ::testing::WithParamInterface<CopyCase>
{
};

// The original header line moves to the front as X-Message-ID, followed by a Message-ID with the
// prefix put in after the opening bracket. With "2-", <1.2> gives "X-Message-ID: <1.2>" and then
// "Message-ID: <2-1.2>", and the old line is gone from its place. Continuation lines are repeated
// under both headers.
TEST_P(ArticleCopyCase, prefixGivesTheRewrittenCopy)
{
    Artikel = GetParam().loaded;

    SpeichereArtikelKopie("alt.ziel", "2-");

    expectOneImport(GetParam().stored, false);
    EXPECT_EQ(ArtikelKopie, GetParam().stored);
    // The loaded article must survive the rewrite, because the next target is copied from it
    // again.
    EXPECT_EQ(Artikel, GetParam().loaded);
}

TEST_P(ArticleCopyCase, emptyPrefixStoresTheArticleAsLoaded)
{
    Artikel = GetParam().loaded;

    SpeichereArtikelKopie("alt.ziel", QByteArray());

    expectOneImport(GetParam().loaded, true);
    EXPECT_EQ(ArtikelKopie, earlierCopy);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ArticleCopyCase,
    ::testing::Values(CopyCase{"headerInTheMiddle", example1Loaded, example1Stored},
                      CopyCase{"foldedHeaderFirst", example2Loaded, example2Stored}),
    [](const auto &info) { return std::string(info.param.name); });

// The rewrite stays inside the text at its ends.
INSTANTIATE_TEST_SUITE_P(
    Ends, ArticleCopyCase,
    ::testing::Values(
        CopyCase{"lastLineWithoutCr", "Path: a\r\nMessage-ID: <1.2>",
                 "X-Message-ID: <1.2>\r\nMessage-ID: <2-1.2>\r\nPath: a"},
        CopyCase{"onlyLineWithoutCr", "Message-ID: <1.2>", "X-Message-ID: <1.2>\r\nMessage-ID: <2-1.2>\r\n"},
        CopyCase{"crAtTheVeryEnd", "Path: a\r\nMessage-ID: <1.2>\r",
                 "X-Message-ID: <1.2>\r\nMessage-ID: <2-1.2>\r\nPath: a\r"},
        CopyCase{"onlyLineEndingInCr", "Message-ID: <1.2>\r", "X-Message-ID: <1.2>\r\nMessage-ID: <2-1.2>\r\n"},
        CopyCase{"tabContinuation", "Message-ID: <1.2>\r\n\t(c)\r\n\r\nx",
                 "X-Message-ID: <1.2>\r\n\t(c)\r\nMessage-ID: <2-1.2>\r\n\t(c)\r\n\r\nx"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ArticleCopyTest, oneArticleIntoSeveralTargetsWithTheirOwnPrefixes)
{
    Artikel = example1Loaded;

    SpeichereArtikelKopie("alt.eins", "1-");
    SpeichereArtikelKopie("alt.zwei", "2-");

    ASSERT_EQ(world.imported.size(), 2);
    EXPECT_TRUE(world.imported[0].second.contains("Message-ID: <1-1234.5678>\r\n"));
    // The second copy equals the one made for a single target, so it was built from Artikel and
    // not from the first copy. That one already carries an X-Message-ID and would have been stored
    // unchanged.
    EXPECT_EQ(world.imported[1].second, example1Stored);
    EXPECT_EQ(world.imported[1].first, QByteArray("alt.zwei"));
}

// Texts the rewrite cannot handle soundly: an earlier copy (it already
// carries its original ID), and texts without a Message-ID to rewrite.
class ArticleCopyUnchanged : public ArticleCopyTest,
                             public ::testing::WithParamInterface<CopyCase>
{
};

// A prefix is given here, yet the text goes out as loaded with its own ID. Sending ArtikelKopie
// regardless of whether a rewrite took place would import the text of the previous article.
TEST_P(ArticleCopyUnchanged, storesTheLoadedTextAndNotAnEarlierCopy)
{
    Artikel = GetParam().loaded;

    SpeichereArtikelKopie("alt.ziel", "2-");

    expectOneImport(Artikel, true);
    EXPECT_EQ(ArtikelKopie, earlierCopy);
}

// An X-Message-ID in the body counts as well, since the search covers the whole text and not just
// the headers. "Message-Id" is not taken for "Message-ID", and an empty value leaves no ID to put
// a prefix into.
INSTANTIATE_TEST_SUITE_P(
    Texts, ArticleCopyUnchanged,
    ::testing::Values(
        CopyCase{"alreadyACopy", "X-Message-ID: <1.2>\r\nMessage-ID: <3-1.2>\r\n\r\nx\r\n", {}},
        CopyCase{"xMessageIdInTheBody", "Message-ID: <1.2>\r\n\r\nsiehe X-Message-ID: <0>\r\n", {}},
        CopyCase{"noMessageId", "Path: a!b\r\nSubject: Test\r\n\r\nBody\r\n", {}},
        CopyCase{"otherCapitals", "Path: a!b\r\nMessage-Id: <1.2>\r\n\r\nBody\r\n", {}},
        CopyCase{"emptyMessageId", "Path: a!b\r\nMessage-ID: \r\n\r\nBody\r\n", {}},
        CopyCase{"emptyText", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct SearchCase
{
    const char *name;
    QByteArray text;
    // Includes the colon and the space, because the value begins directly after this text.
    QByteArray header;
    // Both positions count from 1 and are inclusive: position is the first character of the name,
    // end the last one of the value. In "A: 1\r\nB: 2" the header "B: " gives 7 and 10. With an
    // empty value, end falls on the last character of the name, as with 1 and 12 for "Message-ID:
    // ".
    qint32 position;
    qint32 end;
    QByteArray value;
};

void PrintTo(const SearchCase &c, std::ostream *out)
{
    *out << c.name;
}

class SucheKopfzeileTest : public ArticleCopyTest, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(SucheKopfzeileTest, findsPositionEndAndValue)
{
    const SearchCase &c = GetParam();
    Artikel = c.text;
    // Neither -7 nor "alt" is an expected result, so an output that was not written shows up.
    qint32 position = -7;
    qint32 end = -7;
    QByteArray value = "alt";

    ASSERT_TRUE(SucheKopfzeile(c.header, position, end, value));

    EXPECT_EQ(position, c.position);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Artikel, c.text);
}

// A line break followed by a space or a tab belongs to the value, and the break that ends the
// value does not. In "A: 1\r\n\t2\r\n 3\r\nB: 4\r\n" the value therefore runs to the 3 at position
// 12. The first match wins even in the middle of a line, so "Message-ID: " is found at 3 inside
// "X-Message-ID: ".
INSTANTIATE_TEST_SUITE_P(
    Headers, SucheKopfzeileTest,
    ::testing::Values(
        SearchCase{"inTheMiddle", example1Loaded, "Message-ID: ", 12, 34, "<1234.5678>"},
        SearchCase{"folded", example2Loaded, "Message-ID: ", 1, 29, "<1234.5678>\r\n (c)"},
        SearchCase{"emptyValueBeforeCr", "Message-ID: \r\nSubject: Test\r\n", "Message-ID: ", 1,
                   12, ""},
        SearchCase{"tabAndSpaceContinuation", "A: 1\r\n\t2\r\n 3\r\nB: 4\r\n", "A: ", 1, 12,
                   "1\r\n\t2\r\n 3"},
        SearchCase{"lastLineWithoutCr", "A: 1\r\nB: 2", "B: ", 7, 10, "2"},
        SearchCase{"crAtTheVeryEnd", "A: 1\r\nB: 2\r", "B: ", 7, 10, "2"},
        SearchCase{"crLfAtTheVeryEnd", "A: 1\r\nB: 2\r\n", "B: ", 7, 10, "2"},
        SearchCase{"continuationRunsToTheEnd", "B: 2\r\n 3", "B: ", 1, 8, "2\r\n 3"},
        SearchCase{"firstOccurrence", "A: 1\r\nA: 2\r\n", "A: ", 1, 4, "1"},
        SearchCase{"notBoundToLineStarts", "X-Message-ID: <a>\r\n", "Message-ID: ", 3, 17, "<a>"},
        SearchCase{"nameAtTheVeryEnd", "A: 1\r\nB: ", "B: ", 7, 9, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Position 0 is the mark for not found. The end and the value keep what they held before, so a
// caller must look at the result before using them.
TEST_F(ArticleCopyTest, sucheKopfzeileNotFoundLeavesEndAndValue)
{
    for (const QByteArray &text : {example1Loaded, QByteArray("Message-Id: <1.2>\r\n"), QByteArray()}) {
        Artikel = text;
        qint32 position = -7;
        qint32 end = -7;
        QByteArray value = "alt";

        EXPECT_FALSE(SucheKopfzeile("X-Message-ID: ", position, end, value));

        EXPECT_EQ(position, 0);
        EXPECT_EQ(end, -7);
        EXPECT_EQ(value, QByteArray("alt"));
    }
}

TEST_F(ArticleCopyTest, sucheKopfzeileIsCaseSensitive)
{
    // A search that ignored case would find the header at position 10, right after the nine
    // characters of the first line.
    Artikel = "Path: a\r\nMessage-Id: <1.2>\r\n";
    qint32 position = -7;
    qint32 end = -7;
    QByteArray value;

    EXPECT_FALSE(SucheKopfzeile("Message-ID: ", position, end, value));
    EXPECT_EQ(position, 0);
}

} // namespace
