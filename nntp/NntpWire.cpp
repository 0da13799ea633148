/*
 * Translates between NNTP's bytes on the wire and the bridge's values, without any input or output
 * of its own. Status lines become code and words, articles gain their dots and end line, and
 * received blocks lose them again. Group numbers are parsed first and judged for sense in a
 * separate step.
 */
#include "NntpWire.h"

#include <QList>

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Parses in 64 bits and then checks the range; on failure the target keeps its old value.
bool toInt32(const QByteArray &text, qint32 *value)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return false;
    *value = qint32(number);
    return true;
}
} // namespace

// Code 0 marks a line that is no status, with the whole text as its words: "2000 x" gives 0. A
// bare "200" is valid and has empty words.
NntpReply parseStatusLine(const QByteArray &line)
{
    const QByteArray text = withoutLineEnd(line);
    if (text.size() < 3 || !isDigit(text[0]) || !isDigit(text[1]) || !isDigit(text[2])
        || (text.size() > 3 && text[3] != ' '))
        return {0, text};
    return {text.left(3).toInt(), text.mid(4)};
}

QByteArray dotStuffed(const QByteArray &article)
{
    QByteArray wire;
    wire.reserve(article.size() + article.size() / 32 + 8);
    qsizetype start = 0;
    while (start < article.size()) {
        qsizetype end = article.indexOf('\n', start);
        const qsizetype next = end < 0 ? article.size() : end + 1;
        if (end < 0)
            end = article.size();
        // A CR is dropped only as part of a CR LF, since CR LF is written anew for each line.
        // "a\n.b" goes out as "a", "..b" and the closing dot, all ending in CR LF.
        const qsizetype contentEnd = end > start && article[end - 1] == '\r' && end < article.size() ? end - 1 : end;
        if (article[start] == '.')
            wire += '.';
        wire.append(article.constData() + start, contentEnd - start);
        wire += "\r\n";
        start = next;
    }
    return wire + ".\r\n";
}

// False means the end of the block, and articleLine is then left untouched.
bool unstuffLine(const QByteArray &wireLine, QByteArray *articleLine)
{
    if (wireLine == ".\r\n" || wireLine == ".\n")
        return false;
    *articleLine = wireLine.startsWith('.') ? wireLine.mid(1) : wireLine;
    return true;
}

// Expects the lines without the closing dot line, which would otherwise turn into an empty line.
// Line ends are kept as they came.
QByteArray unstuffedBlock(QByteArrayView lines)
{
    QByteArray block;
    block.reserve(lines.size());
    for (qsizetype start = 0; start < lines.size();) {
        const qsizetype end = lines.indexOf('\n', start);
        const qsizetype next = end < 0 ? lines.size() : end + 1;
        const qsizetype from = lines[start] == '.' ? start + 1 : start;
        block.append(lines.sliced(from, next - from));
        start = next;
    }
    return block;
}

// Gives the offset where the closing dot line starts, or -1: "a\r\n.\r\n" gives 3. The dot must
// follow an LF within these bytes.
qsizetype blockEnd(QByteArrayView bytes)
{
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1)) {
        const QByteArrayView next = bytes.sliced(at + 1);
        if (next.startsWith(".\r\n") || next.startsWith(".\n"))
            return at + 1;
    }
    return -1;
}

bool parseGroupMarks(const QByteArray &words, GroupMarks *marks)
{
    const QList<QByteArray> fields = words.simplified().split(' ');
    bool counted = false;
    marks->count = fields.value(0).toLongLong(&counted);
    // The size test comes first and guards the two index accesses. After false, marks may be
    // partly filled.
    return fields.size() >= 3 && counted && toInt32(fields[1], &marks->low) && toInt32(fields[2], &marks->high);
}

bool possibleGroupMarks(const GroupMarks &marks)
{
    if (marks.count < 0 || marks.low < 0 || marks.high < 0)
        return false;
    if (marks.high >= marks.low)
        return true;
    // An empty group may report a high mark one below the low one: 0 5 4 is possible, 2 5 4 is
    // not.
    return marks.count == 0 && qint64(marks.high) == qint64(marks.low) - 1;
}

// The name is what stands before the first blank: "misc.test 5 1 y" gives "misc.test".
QByteArray activeGroupName(const QByteArray &line)
{
    const QByteArray text = withoutLineEnd(line);
    const qsizetype blank = text.indexOf(' ');
    return blank < 0 ? text : text.left(blank);
}
