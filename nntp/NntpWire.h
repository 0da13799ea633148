#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The text forms of NNTP (RFC 3977) that need no connection.

// A status line: three digits, a blank, the server's words.
struct NntpReply
{
    int code = 0;      // 0: the line was no status line
    QByteArray words;  // without the line end
};

NntpReply parseStatusLine(const QByteArray &line);

// An article as it goes on the wire after POST or IHAVE: every line ended
// in CR LF (a bare LF becomes one), a leading dot doubled, and the line
// with one dot at the end.
QByteArray dotStuffed(const QByteArray &article);

// One line of a multi-line answer as the article holds it: the line end
// stays, a doubled leading dot loses one. Answers false for the line that
// ends the block.
bool unstuffLine(const QByteArray &wireLine, QByteArray *articleLine);

// The lines of a multi-line answer before the line that ends it, each as
// unstuffLine() gives it.
QByteArray unstuffedBlock(QByteArrayView lines);

// The index of the dot of the line that ends a block, in bytes that begin
// with the line end before the block; -1 when they do not hold that line.
qsizetype blockEnd(QByteArrayView bytes);

// "211 count low high group": as the server reports them.
struct GroupMarks
{
    qint64 count = 0;
    qint32 low = 0;
    qint32 high = 0;
};
// Answers false when the words hold no count and no two numbers that fit
// 32 bits.
bool parseGroupMarks(const QByteArray &words, GroupMarks *marks);
// Whether a server may answer these (RFC 3977, 6.1.1.2): no number below
// 0; an empty group with high one below low, all three 0, or high not
// below low; a group with articles with high not below low.
bool possibleGroupMarks(const GroupMarks &marks);

// A line of LIST ACTIVE: the group's name as the server sent it.
QByteArray activeGroupName(const QByteArray &line);
