/*
 * Checks how a path held as raw bytes is turned into text for display: well-formed UTF-8 appears
 * unchanged, while stray bytes and the newline become \x and two upper-case hex digits.
 */
#include "platform/NativePath.h"

#include <gtest/gtest.h>

namespace {

struct ShownCase
{
    const char *label;
    QByteArray path;
    QString shown;
};

void PrintTo(const ShownCase &shownCase, std::ostream *out)
{
    *out << shownCase.label;
}

class ShownPathTest : public ::testing::TestWithParam<ShownCase>
{
};

TEST_P(ShownPathTest, ShowsTextAsItStandsAndEscapesEveryOtherByte)
{
    EXPECT_EQ(shownPath(GetParam().path), GetParam().shown);
}

// C3 A9 is a whole sequence and shows as é, while a lone E9 becomes \xE9. A cut-off sequence is
// escaped byte by byte and the text after it survives: E2 82 x gives \xE2\x82x. EF BF BD is valid
// UTF-8 for U+FFFD, so finding that character after decoding does not prove a bad byte.
const ShownCase shownCases[] = {
    {"ascii", "/opt/trovale/trovale.ini", QStringLiteral("/opt/trovale/trovale.ini")},
    {"utf8", "/opt/caf\xC3\xA9 l\xC3\xA0/t.ini", QStringLiteral("/opt/café là/t.ini")},
    {"latin1", "/opt/caf\xE9 l\xE0/t.ini", QStringLiteral("/opt/caf\\xE9 l\\xE0/t.ini")},
    {"byteThatIsNeverText", "/a\xFF/b", QStringLiteral("/a\\xFF/b")},
    {"overlongSlash", "/a\xC0\xAF" "b", QStringLiteral("/a\\xC0\\xAFb")},
    {"truncatedAtTheEnd", "/a\xE2\x82", QStringLiteral("/a\\xE2\\x82")},
    {"truncatedBeforeText", "/a\xE2\x82x", QStringLiteral("/a\\xE2\\x82x")},
    {"surrogate", "/\xED\xA0\x80", QStringLiteral("/\\xED\\xA0\\x80")},
    {"fourByteCharacter", "/\xF0\x9F\x93\x81", QString::fromUtf8("/\xF0\x9F\x93\x81")},
    {"replacementCharacterItself", "/\xEF\xBF\xBD", QString(QChar(0xFFFD)).prepend(QLatin1Char('/'))},
    {"newline", "/a\nb", QStringLiteral("/a\\x0Ab")},
};

INSTANTIATE_TEST_SUITE_P(Paths, ShownPathTest, ::testing::ValuesIn(shownCases),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
