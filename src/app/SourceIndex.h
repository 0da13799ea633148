#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

struct Ziel;

// All source patterns of a target table in one byte trie, so that the
// copying pass looks at each group's name once, not once per target. It
// gives for every group and row the answer GruppePasst gives. Built from
// the table as it stands; the table must not change while it is in use.
class SourceIndex
{
public:
    SourceIndex() = default;
    explicit SourceIndex(const std::vector<Ziel> &ziele);

    // The rows of the targets that the group (name as the server reports
    // it) feeds, in table order.
    QList<size_t> targetsFedBy(const QByteArray &gruppenName) const;

private:
    struct Entry
    {
        quint32 row;
        bool exclusion;
    };

    struct Node
    {
        std::vector<std::pair<char, quint32>> children; // sorted by byte
        std::vector<Entry> beginnings; // hierarchy texts: hit every group beginning here
        std::vector<Entry> wholeNames; // group texts: hit the group ending here
    };

    void addRow(quint32 row, const Ziel &ziel);
    Node &nodeFor(QByteArrayView text);
    qsizetype childOf(qsizetype node, char c) const;

    std::vector<Node> m_nodes{Node()}; // m_nodes[0] is the empty text
    qsizetype m_rows = 0;
};
