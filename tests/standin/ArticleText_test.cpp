/*
 * Checks three byte-level text functions against tables of input and expected output: line ends,
 * header lookup and conversion to UTF-8. Each table feeds one parameterized suite, whose single
 * test compares the whole result.
 */
#include "ArticleText.h"

#include <gtest/gtest.h>

namespace {
struct CrLfCase
{
    QByteArray in;
    QByteArray out;
};

class WithCrLf : public ::testing::TestWithParam<CrLfCase>
{
};

TEST_P(WithCrLf, GivesCrLfLineEnds)
{
    EXPECT_EQ(withCrLf(GetParam().in), GetParam().out);
}

// A lone LF gains a CR, an LF that already has one is left alone, and a CR without an LF stays.
// The last case passes its sizes because a QByteArray made from a bare literal would stop at the
// NUL.
INSTANTIATE_TEST_SUITE_P(Cases, WithCrLf,
                         ::testing::Values(CrLfCase{"a\nb\n", "a\r\nb\r\n"}, CrLfCase{"a\r\nb\r\n", "a\r\nb\r\n"},
                                           CrLfCase{"a\r\nb\nc", "a\r\nb\r\nc"}, CrLfCase{"\n\n", "\r\n\r\n"},
                                           CrLfCase{"a\rb", "a\rb"}, CrLfCase{"a\r\r\nb", "a\r\r\nb"},
                                           CrLfCase{"", ""},
                                           CrLfCase{QByteArray("\0\n\xff", 3), QByteArray("\0\r\n\xff", 4)}));

struct HeaderCase
{
    const char *name;
    QByteArray article;
    QByteArray value;
};

std::ostream &operator<<(std::ostream &os, const HeaderCase &c)
{
    return os << c.name;
}

class SubjectOf : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(SubjectOf, IsFound)
{
    EXPECT_EQ(headerValue(GetParam().article, "Subject"), GetParam().value);
}

// The name matches in any capitals but only as a whole, the search stops at the blank line before
// the body, and a fold shrinks to one space. The e is written \x65 because a plain e would be read
// as part of the hex escape before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubjectOf,
    ::testing::Values(HeaderCase{"plain", "From: a\r\nSubject: Hallo Welt\r\n\r\nB\r\n", "Hallo Welt"},
                      HeaderCase{"otherCapitals", "SUBJECT:Hallo\r\n\r\n", "Hallo"},
                      HeaderCase{"folded", "Subject: Hallo\r\n\tWelt\r\n  und mehr\r\nFrom: a\r\n\r\n",
                                 "Hallo Welt und mehr"},
                      HeaderCase{"lfOnly", "Subject: x\n\n", "x"},
                      HeaderCase{"onlyInTheBody", "From: a\r\n\r\nSubject: no\r\n", ""},
                      HeaderCase{"prefixOfAnotherName", "Subject-Extra: no\r\n\r\n", ""},
                      HeaderCase{"missing", "From: a\r\n\r\n", ""},
                      HeaderCase{"eightBit", "Subject: Gr\xfc\xc3\x9f\x65\r\n\r\n", "Gr\xfc\xc3\x9f\x65"}));
struct DisplayCase
{
    QByteArray in;
    QByteArray out;
};

class ForDisplay : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(ForDisplay, GivesUtf8)
{
    EXPECT_EQ(forDisplay(GetParam().in), GetParam().out);
}

// Text that is not valid UTF-8 is read byte by byte as Latin-1, so FC becomes C3 BC. One bad byte
// decides for the whole text: the lone A4 in the fourth case makes the valid E2 82 AC before it
// come out as three characters.
INSTANTIATE_TEST_SUITE_P(Cases, ForDisplay,
                         ::testing::Values(DisplayCase{"plain", "plain"},
                                           DisplayCase{"Gr\xc3\xbc\xc3\x9f\x65", "Gr\xc3\xbc\xc3\x9f\x65"},
                                           DisplayCase{"Gr\xfc\xdf\x65", "Gr\xc3\xbc\xc3\x9f\x65"},
                                           DisplayCase{"\xe2\x82\xac \xa4", "\xc3\xa2\xc2\x82\xc2\xac \xc2\xa4"},
                                           DisplayCase{"", ""}));
} // namespace
