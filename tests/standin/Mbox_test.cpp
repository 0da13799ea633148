/*
 * Checks how an mbox is cut into its messages and which input is refused with a StandinError. One
 * table pairs each mbox with the exact bytes of its messages, the other lists malformed input that
 * must throw rather than give a partial or empty list.
 */
#include "Mbox.h"
#include "StandinError.h"

#include <gtest/gtest.h>

namespace {
struct SplitCase
{
    const char *name;
    QByteArray mbox;
    QByteArrayList messages;
};

std::ostream &operator<<(std::ostream &os, const SplitCase &c)
{
    return os << c.name;
}

class SplitMbox : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitMbox, GivesTheMessages)
{
    EXPECT_EQ(splitMbox(GetParam().mbox), GetParam().messages);
}

// The From line is dropped, and so is one blank line before the next one: of the two blank lines
// after B1 in the third case, one stays in the message. A separator needs "From " with that space
// and those capitals. Quoted lines lose one angle, so ">>From there" becomes ">From there", while
// "> From not" stays. Line ends and 8-bit bytes are not converted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitMbox,
    ::testing::Values(
        SplitCase{"one", "From a@b Sat Jan  1 00:00:00 2000\nSubject: x\n\nBody\n", {"Subject: x\n\nBody\n"}},
        SplitCase{"twoWithBlankBetween",
                  "From a Sat\nS: 1\n\nB1\n\nFrom b Sun\nS: 2\n\nB2\n",
                  {"S: 1\n\nB1\n", "S: 2\n\nB2\n"}},
        SplitCase{"oneBlankLineBelongsToTheSeparator", "From a\nS: 1\n\nB1\n\n\nFrom b\nS: 2\n",
                  {"S: 1\n\nB1\n\n", "S: 2\n"}},
        SplitCase{"escapedFromLosesOneAngle", "From a\nS: 1\n\n>From here\n>>From there\n> From not\n",
                  {"S: 1\n\nFrom here\n>From there\n> From not\n"}},
        SplitCase{"fromWithoutBlankIsNoSeparatorInsideAWord", "From a\nS: 1\n\nFromage\nFROM x\n",
                  {"S: 1\n\nFromage\nFROM x\n"}},
        SplitCase{"crLfKept", "From a\r\nS: 1\r\n\r\nB\r\n\r\nFrom b\r\nS: 2\r\n", {"S: 1\r\n\r\nB\r\n", "S: 2\r\n"}},
        SplitCase{"lastLineWithoutLineEnd", "From a\nS: 1\n\nB", {"S: 1\n\nB"}},
        SplitCase{"eightBitBytesKept", "From a\nS: \xe4\n\n\xc3\xa4\xff\n", {"S: \xe4\n\n\xc3\xa4\xff\n"}}));

struct BadCase
{
    const char *name;
    QByteArray mbox;
};

std::ostream &operator<<(std::ostream &os, const BadCase &c)
{
    return os << c.name;
}

class MalformedMbox : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(MalformedMbox, IsRefused)
{
    EXPECT_THROW(splitMbox(GetParam().mbox), StandinError);
}

// The first line must be a From line, so even a leading blank line is an error. A message without
// a single byte is refused both between two separators and at the end of the input.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedMbox,
                         ::testing::Values(BadCase{"empty", ""}, BadCase{"noFromLine", "Subject: x\n\nBody\n"},
                                           BadCase{"leadingBlankLine", "\nFrom a\nS: 1\n"},
                                           BadCase{"fromWithoutSpace", "From:a@b\nS: 1\n"},
                                           BadCase{"emptyMessage", "From a\nFrom b\nS: 1\n"},
                                           BadCase{"onlyTheSeparator", "From a\n"}));
} // namespace
