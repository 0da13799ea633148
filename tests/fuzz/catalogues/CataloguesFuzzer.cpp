// BaueKataloge() on any list of group names from the server, against a
// plain model of the catalogue rules. Input: group names separated by 0x1E;
// a first name "!" makes the server fail on the last name instead.
#include "../FuzzInput.h"

#include "client/NewsServer.h"
#include "config/Catalogues.h"
#include "config/ConfigState.h"
#include "platform/Error.h"
#include "platform/Text8.h"

#include <algorithm>

namespace {
// Answers with the given names; fails on the last one when asked to.
class ListServer : public NewsServer
{
public:
    ListServer(const QByteArrayList &names, bool failOnLast) : m_names(names), m_failOnLast(failOnLast) {}

    qint32 NewsGrpCount() override { return qint32(m_names.size()); }
    QByteArray NewsGrpName(qint32 index) override
    {
        if (m_failOnLast && index == m_names.size() - 1)
            throw AutomationError(QStringLiteral("Server weg"));
        return m_names.at(index);
    }
    qint32 NewsGrpOpen(const QByteArray &) override { return 1; }
    qint32 NewsArtNoMin(qint32) override { return 1; }
    qint32 NewsArtNoMax(qint32) override { return 0; }
    QByteArray NewsArtText(qint32, qint32) override { return {}; }
    void NewsImport(const QByteArray &, const QByteArray &, bool, bool) override {}
    void NewsGrpClose(qint32) override {}

private:
    QByteArrayList m_names;
    bool m_failOnLast;
};

// The catalogue rules step by step: a linear case-insensitive search per
// prefix, then rows counted once dropped.
CountedList model(const QByteArrayList &groups)
{
    CountedList rows;
    for (const QByteArray &g : groups) {
        for (qsizetype j = 0; j < g.size(); ++j) {
            if (g[j] != '.')
                continue;
            const QByteArray pattern = g.left(j + 1) + '*';
            const auto found = std::find_if(rows.texts.cbegin(), rows.texts.cend(), [&](const QByteArray &text) {
                return caseFoldKey(text) == caseFoldKey(pattern);
            });
            const qsizetype row = found == rows.texts.cend() ? -1 : found - rows.texts.cbegin();
            if (row < 0) {
                rows.texts.append(pattern);
                rows.counts.append(1);
            } else {
                ++rows.counts[row];
            }
        }
    }
    for (qsizetype row = rows.texts.size() - 1; row >= 0; --row) {
        if (rows.counts[row] == 1) {
            rows.texts.removeAt(row);
            rows.counts.removeAt(row);
        }
    }
    return rows;
}

// Element by element: QList<int>'s own == in Qt 6.4 hands memcmp() the null
// data pointer of an empty list, which UBSan reports.
bool sameCounts(const QList<qint32> &a, const QList<qint32> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

bool build()
{
    try {
        BaueKataloge();
        return true;
    } catch (const AutomationError &) {
        return false;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArrayList names = input.split(FieldSeparator);
    const bool failOnLast = names.size() > 1 && names.first() == "!";
    if (failOnLast)
        names.removeFirst();
    // The model searches linearly; a few hundred names find the same faults.
    if (names.size() > 300)
        return -1;

    resetConfigState();
    setNewsServerFactory([&](const QString &) { return std::make_unique<ListServer>(names, failOnLast); });
    const bool built = build();
    FUZZ_CHECK(built != failOnLast && KatalogeGebaut == built);
    if (failOnLast) {
        // A failed build keeps nothing of what it fetched; the next call builds anew.
        FUZZ_CHECK(Gruppenkatalog.isEmpty() && Hierarchiekatalog.texts.isEmpty()
                   && Hierarchiekatalog.counts.isEmpty());
        names.removeLast();
        setNewsServerFactory([&](const QString &) { return std::make_unique<ListServer>(names, false); });
        FUZZ_CHECK(build() && KatalogeGebaut);
    }
    const CountedList expected = model(names);
    FUZZ_CHECK(Gruppenkatalog == names);
    FUZZ_CHECK(Hierarchiekatalog.texts == expected.texts && sameCounts(Hierarchiekatalog.counts, expected.counts));
    // Built once per run: a second call neither asks the server nor changes anything.
    const QByteArrayList katalog = Gruppenkatalog;
    const QByteArrayList hierarchien = Hierarchiekatalog.texts;
    setNewsServerFactory([](const QString &) -> std::unique_ptr<NewsServer> { std::abort(); });
    FUZZ_CHECK(build() && Gruppenkatalog == katalog && Hierarchiekatalog.texts == hierarchien);
    setNewsServerFactory({});
    resetConfigState();
    return 0;
}
