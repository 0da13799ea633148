/*
 * Pins the conversion between article bytes and their form on an NNTP connection, along with the
 * parsing of status lines, group marks and lines of the active list. A table drives dotStuffed,
 * and a round trip feeds its output line by line back through unstuffLine. The data are byte
 * literals, so bytes above 127 must pass through unchanged.
 */
#include "NntpWire.h"

#include <gtest/gtest.h>

namespace {
struct StuffCase
{
    const char *name;
    QByteArray article;
    QByteArray wire;
};

// gtest prints the parameter of a failing case through this; otherwise it would fall back to a
// dump of the struct's bytes.
std::ostream &operator<<(std::ostream &os, const StuffCase &c)
{
    return os << c.name;
}

class DotStuffed : public ::testing::TestWithParam<StuffCase>
{
};

TEST_P(DotStuffed, EndsEveryLineInCrLfAndDoublesLeadingDots)
{
    EXPECT_EQ(dotStuffed(GetParam().article), GetParam().wire);
}

// A bare LF gains a CR, and a missing last line end is supplied before the closing dot line. A CR
// inside a line is no line end and stays alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DotStuffed,
    ::testing::Values(StuffCase{"plain", "A: b\r\n\r\nx\r\n", "A: b\r\n\r\nx\r\n.\r\n"},
                      StuffCase{"dots", "A: b\r\n\r\n.\r\n..\r\n.x\r\n", "A: b\r\n\r\n..\r\n...\r\n..x\r\n.\r\n"},
                      StuffCase{"bareLf", "A: b\n\nx\n", "A: b\r\n\r\nx\r\n.\r\n"},
                      StuffCase{"noLastLineEnd", "A: b\r\n\r\nx", "A: b\r\n\r\nx\r\n.\r\n"},
                      StuffCase{"latin1AndCrInside", "S: \xe4\r\n\r\na\rb\r\n", "S: \xe4\r\n\r\na\rb\r\n.\r\n"},
                      StuffCase{"emptyLinesAtTheEnd", "A: b\r\n\r\n\r\n\r\n", "A: b\r\n\r\n\r\n\r\n.\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UnstuffLine, UndoesDotsAndKeepsLineEnds)
{
    QByteArray line;
    ASSERT_TRUE(unstuffLine("..\r\n", &line));
    EXPECT_EQ(line, ".\r\n");
    ASSERT_TRUE(unstuffLine("...x\r\n", &line));
    EXPECT_EQ(line, "..x\r\n");
    ASSERT_TRUE(unstuffLine("body \xfc\r\n", &line));
    EXPECT_EQ(line, "body \xfc\r\n");
    EXPECT_FALSE(unstuffLine(".\r\n", &line));
}

TEST(DotStuffing, RoundTripsEveryLine)
{
    // Dots stand alone, doubled, and at both ends of a line, so one dot too many or too few
    // changes the result.
    const QByteArray article = "Path: a\r\n\r\n.\r\n..\r\n.x.\r\n\r\nend\r\n";
    QByteArray back;
    QByteArray line;
    const QByteArray wire = dotStuffed(article);
    qsizetype start = 0;
    while (start < wire.size()) {
        // One past the LF, so the slice keeps its line end. This relies on the wire form ending in
        // LF: without one, indexOf gives -1 and end would be 0.
        const qsizetype end = wire.indexOf('\n', start) + 1;
        // The closing dot line ends the loop before anything is appended for it.
        if (!unstuffLine(wire.mid(start, end - start), &line))
            break;
        back += line;
        start = end;
    }
    EXPECT_EQ(back, article);
}

// From the line end before the block: the dot of its last line, CR LF or
// a bare LF; a doubled dot or a dot inside a line is text.
TEST(BlockEnd, FindsTheFirstLineOfOneDot)
{
    EXPECT_EQ(blockEnd("\r\n.\r\n"), 2);
    EXPECT_EQ(blockEnd("\nText\r\n.\r\nARTICLE"), 7);
    EXPECT_EQ(blockEnd("\nText\n.\n"), 6);
    // The doubled dot at 1, the dot before x at 5 and the dot after a at 10 are passed over; the
    // lone dot stands at 13.
    EXPECT_EQ(blockEnd("\n..\r\n.x\r\na.\r\n.\r\n.\r\n"), 13);
    EXPECT_EQ(blockEnd("\n..\r\n.x\r\n"), -1);
    // A dot whose line end is still incomplete does not count yet.
    EXPECT_EQ(blockEnd("\nText\r\n.\r"), -1);
    EXPECT_EQ(blockEnd("\nText\r\n."), -1);
    EXPECT_EQ(blockEnd(""), -1);
}

TEST(ParseStatusLine, TakesCodeAndWords)
{
    // Only the leading number is the code; the second number stays in the words.
    const NntpReply reply = parseStatusLine("441 435 Duplicate\r\n");
    EXPECT_EQ(reply.code, 441);
    EXPECT_EQ(reply.words, "435 Duplicate");
    EXPECT_EQ(parseStatusLine("205\r\n").code, 205);
    EXPECT_EQ(parseStatusLine("2x0 no\r\n").code, 0);
    // Four digits are not cut down to 200; 0 marks a line without a valid code.
    EXPECT_EQ(parseStatusLine("2000 no\r\n").code, 0);
    EXPECT_EQ(parseStatusLine("").code, 0);
}

TEST(ParseGroupMarks, TakesLowAndHighAsReported)
{
    GroupMarks marks;
    ASSERT_TRUE(parseGroupMarks("2 1 2 de.ziel", &marks));
    EXPECT_EQ(marks.low, 1);
    EXPECT_EQ(marks.high, 2);
    // Low above high is accepted and passed on unchanged.
    ASSERT_TRUE(parseGroupMarks("0 1 0 de.leer", &marks));
    EXPECT_EQ(marks.low, 1);
    EXPECT_EQ(marks.high, 0);
    // One more than the largest signed 32-bit value, refused rather than wrapped.
    EXPECT_FALSE(parseGroupMarks("0 1 2147483648 de.x", &marks));
    EXPECT_FALSE(parseGroupMarks("0 1", &marks));
}

TEST(ActiveGroupName, IsTheFirstField)
{
    EXPECT_EQ(activeGroupName("de.test 0000000002 0000000001 y\r\n"), "de.test");
    // The literal is split because the e would otherwise be read as another hex digit of the
    // escape.
    EXPECT_EQ(activeGroupName("de.gr\xfc\xdf" "e 1 1 y\r\n"), "de.gr\xfc\xdf" "e");
}
} // namespace
