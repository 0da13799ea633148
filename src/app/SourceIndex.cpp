#include "app/SourceIndex.h"

#include "app/GruppePasst.h"
#include "config/ConfigState.h"
#include "platform/Text8.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {
constexpr qsizetype NoNode = -1;

// What the group's name has done to one row so far.
enum Verdict : quint8 { Untouched = 0, Included = 1, Excluded = 2 };

bool byByte(const std::pair<char, quint32> &child, char c)
{
    return child.first < c;
}
} // namespace

SourceIndex::SourceIndex(const std::vector<Ziel> &ziele) : m_rows(qsizetype(ziele.size()))
{
    for (size_t row = 0; row < ziele.size(); ++row)
        addRow(quint32(row), ziele[row]);
}

void SourceIndex::addRow(quint32 row, const Ziel &ziel)
{
    // A row whose source list has been released feeds nothing.
    if (!ziel.quellen)
        return;
    // A target never takes its own group: its lowered name excludes that
    // group like a pattern would.
    nodeFor(asciiLower(ziel.name)).wholeNames.push_back({row, true});
    for (const QByteArray &pattern : *ziel.quellen) {
        if (pattern.isEmpty())
            continue;
        const SourcePattern read(pattern);
        if (read.hitsNothing())
            continue;
        Node &node = nodeFor(read.text);
        (read.hierarchy ? node.beginnings : node.wholeNames).push_back({row, read.exclusion});
    }
}

SourceIndex::Node &SourceIndex::nodeFor(QByteArrayView text)
{
    qsizetype node = 0;
    for (const char c : text) {
        qsizetype next = childOf(node, c);
        if (next == NoNode) {
            next = qsizetype(m_nodes.size());
            auto &children = m_nodes[size_t(node)].children;
            children.insert(std::lower_bound(children.begin(), children.end(), c, byByte), {c, quint32(next)});
            m_nodes.emplace_back();
        }
        node = next;
    }
    return m_nodes[size_t(node)];
}

qsizetype SourceIndex::childOf(qsizetype node, char c) const
{
    const auto &children = m_nodes[size_t(node)].children;
    const auto at = std::lower_bound(children.begin(), children.end(), c, byByte);
    return at != children.end() && at->first == c ? qsizetype(at->second) : NoNode;
}

QList<size_t> SourceIndex::targetsFedBy(const QByteArray &gruppenName) const
{
    QVarLengthArray<quint8, 64> verdicts(m_rows);
    std::fill(verdicts.begin(), verdicts.end(), quint8(Untouched));
    const auto apply = [&](const std::vector<Entry> &entries) {
        for (const Entry &entry : entries)
            verdicts[entry.row] |= entry.exclusion ? Excluded : Included;
    };

    // Down the trie along the lowered name: every hierarchy text passed
    // on the way is a beginning of it, and where the name ends the group
    // texts equal to it wait.
    qsizetype node = 0;
    for (const char c : asciiLower(gruppenName)) {
        node = childOf(node, c);
        if (node == NoNode)
            break;
        apply(m_nodes[size_t(node)].beginnings);
    }
    if (node != NoNode)
        apply(m_nodes[size_t(node)].wholeNames);

    QList<size_t> rows;
    for (qsizetype row = 0; row < m_rows; ++row) {
        if (verdicts[row] == Included)
            rows.append(size_t(row));
    }
    return rows;
}
