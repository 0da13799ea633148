/*
 * Checks caseFoldKey in two ways. Pairs of byte strings must get equal keys exactly when their
 * table entry says so, and the key of a text must begin with the key of each prefix that ends in a
 * dot. The pairs run as separate parameterized tests, while the second check walks the dots of
 * four texts in a loop. Both mix valid UTF-8 with bytes that are no UTF-8.
 */
#include "platform/Text8.h"

#include <gtest/gtest.h>

namespace {

struct CasePair
{
    const char *label;
    QByteArray a;
    QByteArray b;
    bool equal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CasePair.
void PrintTo(const CasePair &pair, std::ostream *out)
{
    *out << pair.label;
}

class Text8CaseTest : public ::testing::TestWithParam<CasePair>
{
};

TEST_P(Text8CaseTest, TextsAreEqualIgnoringCaseExactlyWhenTheirKeysAre)
{
    const CasePair &pair = GetParam();
    EXPECT_EQ(caseFoldKey(pair.a) == caseFoldKey(pair.b), pair.equal);
}

// Some literals are split because a hex escape takes in every hex digit after it: "\x9F" "e" is
// two characters, "\x9Fe" one escape.
const CasePair casePairs[] = {
    {"asciiLetters", "de.Comp.OS", "DE.comp.os", true},
    {"asciiOtherText", "de.comp", "de.comp.", false},
    {"umlauts", "gr\xC3\xBCn.\xC3\x84rger", "GR\xC3\x9CN.\xC3\xA4RGER", true},
    {"sharpS", "stra\xC3\x9F" "e", "STRASSE", false},
    // Decoding would make U+FFFD of each of these bytes.
    {"strayBytesThatDiffer", "\xFF", "\xFE", false},
    {"strayBytesAmongLetters", "de.\xFF.x", "de.\xFE.x", false},
    {"strayByteAndReplacementCharacter", "\xFF", "\xEF\xBF\xBD", false},
    {"strayByteAndTheCharacterItWouldStart", "\x80", "\xC2\x80", false},
    {"truncatedSequences", "\xE2\x82", "\xE2\x83", false},
    {"overlongDot", "a\xC0\xAE", "a.", false},
    {"encodedSurrogates", "\xED\xA0\x80", "\xED\xA0\x81", false},
    {"sameStrayBytes", "\xC4\xFF", "\xC4\xFF", true},
    {"lettersBesideStrayBytesFold", "De.\xFF.Test", "dE.\xFF.tEST", true},
    {"umlautsBesideStrayBytesFold", "\xC3\x84rger\xFF", "\xC3\xA4RGER\xFF", true},
    {"leadByteBeforeALetter", "\xC3" "A", "\xC3" "a", true},
    {"leadByteBeforeALetterIsNoCharacter", "\xC3" "a", "\xC3\xA1", false},
    {"byteOrderMarkCounts", "\xEF\xBB\xBFk", "k", false},
    {"byteOrderMarkBesideStrayByte", "\xEF\xBB\xBF\xFF", "\xFF", false},
};

// Labels become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pairs, Text8CaseTest, ::testing::ValuesIn(casePairs),
                         [](const auto &info) { return std::string(info.param.label); });

// The catalogues and hierarchy tools rely on this: a hierarchy's key is
// the start of its groups' keys, and an excluded entry's key is ";" and
// the entry's key.
TEST(Text8Test, KeyOfATextUpToADotIsTheKeyUpToThatDot)
{
    for (const QByteArray &text : {QByteArray("De.Comp.Misc"), QByteArray("\xC3\x84rger.Test"),
                                   QByteArray("De.\xFF.Test"), QByteArray("\xC3\x84\xFF.x.\xFE")}) {
        SCOPED_TRACE(text.toHex().toStdString());
        const QByteArray key = caseFoldKey(text);
        // "De.Comp.Misc" has dots at 2 and 7, which gives the prefixes "De." and "De.Comp.".
        for (qsizetype dot = text.indexOf('.'); dot >= 0; dot = text.indexOf('.', dot + 1)) {
            const QByteArray prefixKey = caseFoldKey(text.first(dot + 1));
            EXPECT_TRUE(key.startsWith(prefixKey)) << prefixKey.toHex().toStdString();
            EXPECT_EQ(prefixKey.count('.'), text.first(dot + 1).count('.'));
        }
        EXPECT_EQ(caseFoldKey(';' + text), ';' + key);
    }
}

} // namespace
