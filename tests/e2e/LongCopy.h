#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>

class StandinStore;

// The long copy that the fault tests interrupt: five sources, two targets,
// six target/source pairs, two of them with an old mark (so that their
// marks are written in place) and the rest without one (so that the file
// grows). Knows the calls of one whole pass in order and the INI file after
// each finished pair.
class LongCopy
{
public:
    static constexpr int ArticlesPerSource = 40;
    static constexpr int OldMark = 10;

    struct Pair
    {
        QByteArray target;
        QByteArray source;
        qint32 oldMark = 0;
        QByteArray key() const { return target + '/' + source; }
    };

    // One call to Tessaro.App; pair is an index into pairs(), -1 for a
    // call that belongs to no pair.
    struct Call
    {
        QString method;
        int pair = -1;
    };

    LongCopy();

    const QList<Pair> &pairs() const { return m_pairs; }
    const QList<Call> &calls() const { return m_calls; }
    // 1-based number of the pair's last call (its last import).
    int lastCallOf(int pair) const;
    // How many pairs have their mark once call number `call` (1-based) has failed.
    int pairsFinishedBefore(int call) const;

    // The pass's numbers (1-based, as calls() counts) of the calls as the
    // server receives them, given their methods in that order: a pass
    // with calls in flight asks for names and articles ahead, but each
    // method's calls keep their order.
    QList<int> passNumbers(const QStringList &receivedMethods) const;
    // The first of the pass's calls that is not among the first `received`
    // of these: the call a pass waits for first when no answer comes after
    // them. One past the last call when all are.
    static int firstNotReceived(const QList<int> &passNumbers, int received);

    // Creates the groups, posts the articles and the targets' old copies.
    void fill(StandinStore &store) const;
    // Puts a copy of a store filled so into the folder; the filled store is
    // made once per process, as filling costs far more than copying.
    void fillByCopy(const StandinStore &store) const;
    // Each source's article files as the filled store holds them, by source.
    QHash<QByteArray, QByteArrayList> sourceTexts(const StandinStore &store) const;
    QByteArray initialIni() const;
    QByteArray settings() const;
    // The INI file once the first `finished` pairs have written their marks.
    QByteArray iniAfter(int finished) const;

    static QByteArray article(const QByteArray &source, int number);

private:
    QList<Pair> m_pairs;
    QList<Call> m_calls;
};

// What the targets hold: for each target, how often each article text is
// there.
class TargetContents
{
public:
    static TargetContents read(const StandinStore &store, const LongCopy &copy);

    int count(const QByteArray &target, const QByteArray &text) const;
    // How many of the source's articles, by number, the target holds.
    int present(const LongCopy::Pair &pair, const QByteArrayList &sourceTexts) const;
    int duplicates(const LongCopy::Pair &pair, const QByteArrayList &sourceTexts) const;
    // Texts in the target that are none of its sources' articles.
    QByteArrayList strangers(const QByteArray &target, const QList<QByteArrayList> &allowed) const;

private:
    QHash<QByteArray, QHash<QByteArray, int>> m_counts;
};
