/*
 * Builds the data of a long copy and predicts, without running it, which calls the pass makes and
 * what the INI file holds at each point. The constructor lays down the pairs and derives the call
 * list from them; the methods that number calls or build INI contents work on these two lists, so
 * the order of the pairs matters everywhere. The store is filled from the same pairs.
 * TargetContents then counts the article texts in the targets, so that a test can tell missing,
 * doubled and foreign articles apart.
 */
#include "LongCopy.h"

#include "E2eTest.h"
#include "StandinStore.h"
#include "TessaroContract.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <algorithm>

namespace {
namespace C = TessaroContract;

const QByteArray Eins = "intern.eins";
const QByteArray Zwei = "intern.zwei";
// In store order, which the pair table and the call list must both follow.
const QByteArrayList Sources = {"de.a", "de.b", "de.c.x", "at.d", "de.e"};

// Takes hidden entries and empty folders along. QFile::copy does not overwrite, so a file already
// present in the target ends in a HarnessError.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else if (!QFile::copy(entry.filePath(), target))
            throw HarnessError(QStringLiteral("cannot copy %1 to %2").arg(entry.filePath(), target));
    }
}

// Each article gets a "From " separator line before it and an empty line after it. The articles
// must therefore end with a newline and hold no line that begins with "From " themselves.
QByteArray mbox(const QByteArrayList &articles)
{
    QByteArray text;
    for (const QByteArray &article : articles)
        text += "From fault@example.org Thu Dec 17 01:00:00 2026\n" + article + '\n';
    return text;
}
} // namespace

LongCopy::LongCopy()
{
    // In the order of the pass: groups in store order, targets in table order.
    m_pairs = {{Eins, "de.a", OldMark}, {Eins, "de.b", 0},    {Zwei, "de.b", 0},
               {Eins, "de.c.x", 0},     {Zwei, "at.d", OldMark}, {Zwei, "de.e", 0}};
    // Both counts come before the first group, so the first name call is number 3.
    m_calls = {{C::NewsGrpCount.name}, {C::NewsGrpCount.name}};
    for (const QByteArray &group : Sources + QByteArrayList{Eins, Zwei}) {
        m_calls.append({C::NewsGrpName.name});
        QList<int> fed;
        for (int i = 0; i < m_pairs.size(); ++i) {
            if (m_pairs[i].source == group)
                fed.append(i);
        }
        // The two targets are in the store as well but feed no pair, so they add a name call and
        // nothing else.
        if (fed.isEmpty())
            continue;
        for (const C::Method &method : {C::NewsGrpOpen, C::NewsArtNoMin, C::NewsArtNoMax})
            m_calls.append({method.name});
        // A group feeding two targets is opened once and read once per pair. With de.a, calls 4 to
        // 6 open it and ask its range, 7 to 66 copy articles 11 to 40, and 67 closes it.
        for (int pair : fed) {
            for (int n = m_pairs[pair].oldMark + 1; n <= ArticlesPerSource; ++n) {
                m_calls.append({C::NewsArtText.name, pair});
                m_calls.append({C::NewsImport.name, pair});
            }
        }
        m_calls.append({C::NewsGrpClose.name});
    }
}

int LongCopy::lastCallOf(int pair) const
{
    for (int i = int(m_calls.size()) - 1; i >= 0; --i) {
        if (m_calls[i].pair == pair)
            return i + 1;
    }
    // A pair without calls gives 0, which lies below every call number.
    return 0;
}

int LongCopy::pairsFinishedBefore(int call) const
{
    int finished = 0;
    // Stops at the first unfinished pair, which is right because last calls rise with the pair
    // index. The first pair's last import is call 66: if that call fails, 0 pairs are finished; if
    // 67 fails, 1 is.
    while (finished < m_pairs.size() && lastCallOf(finished) < call)
        ++finished;
    return finished;
}

QList<int> LongCopy::passNumbers(const QStringList &receivedMethods) const
{
    QHash<QString, QList<int>> byMethod;
    // Filled from the back, so that takeLast hands out the smallest number left. Two counts
    // followed by two name calls become 1, 2, 3 and 68, as the second group's name is asked for
    // only after the first one's close.
    for (int i = int(m_calls.size()) - 1; i >= 0; --i)
        byMethod[m_calls[i].method].append(i + 1);
    QList<int> numbers;
    for (const QString &method : receivedMethods) {
        QList<int> &left = byMethod[method];
        if (left.isEmpty())
            throw HarnessError(QStringLiteral("the server received a call the pass does not make: %1").arg(method));
        numbers.append(left.takeLast());
    }
    return numbers;
}

int LongCopy::firstNotReceived(const QList<int> &passNumbers, int received)
{
    // One past the end is the right start only if the list covers a whole pass. Of 1, 2, 3, 5, 4
    // with 3 received, 5 and 4 remain and the result is 4.
    int first = int(passNumbers.size()) + 1;
    for (qsizetype i = received; i < passNumbers.size(); ++i)
        first = qMin(first, passNumbers[i]);
    return first;
}

void LongCopy::fill(StandinStore &store) const
{
    for (const QByteArray &source : Sources) {
        store.createGroup(source);
        QByteArrayList articles;
        for (int n = 1; n <= ArticlesPerSource; ++n)
            articles.append(article(source, n));
        store.postMbox(source, mbox(articles));
    }
    for (const QByteArray &target : {Eins, Zwei})
        store.createGroup(target);
    // A target must already hold the articles its old mark vouches for, here numbers 1 to 10 of
    // de.a and at.d.
    for (const Pair &pair : m_pairs) {
        QByteArrayList copied;
        for (int n = 1; n <= pair.oldMark; ++n)
            copied.append(article(pair.source, n));
        if (!copied.isEmpty())
            store.postMbox(pair.target, mbox(copied));
    }
}

// Reads the texts back instead of using article(), since the store's line ends differ from the
// posted ones.
QHash<QByteArray, QByteArrayList> LongCopy::sourceTexts(const StandinStore &store) const
{
    QHash<QByteArray, QByteArrayList> texts;
    for (const Pair &pair : m_pairs) {
        QByteArrayList &source = texts[pair.source];
        // de.b feeds two pairs; without clearing, its list would hold 80 texts instead of 40.
        source.clear();
        for (int n = 1; n <= ArticlesPerSource; ++n)
            source.append(store.articleFile(pair.source, n));
    }
    return texts;
}

void LongCopy::fillByCopy(const StandinStore &store) const
{
    static std::unique_ptr<QTemporaryDir> filled;
    if (!filled) {
        auto dir = std::make_unique<QTemporaryDir>();
        StandinStore once(store.executable(), dir->filePath(QStringLiteral("store")),
                          dir->filePath(QStringLiteral("scratch")), QProcessEnvironment::systemEnvironment());
        fill(once);
        // Kept only once filling has succeeded, so after an exception the next call starts afresh
        // with a new folder.
        filled = std::move(dir);
    }
    copyFolder(filled->filePath(QStringLiteral("store")), store.dir());
}

QByteArray LongCopy::settings() const
{
    // Must select exactly the pairs of the constructor: de.e goes to intern.zwei alone, de.b to
    // both targets.
    return "[Settings]\n"
           "intern.eins=de.*,;de.e\n"
           "intern.zwei=de.b,at.*,de.e\n";
}

QByteArray LongCopy::initialIni() const
{
    return iniAfter(0);
}

QByteArray LongCopy::iniAfter(int finished) const
{
    QList<QPair<QByteArray, qint32>> marks;
    for (const Pair &pair : m_pairs) {
        if (pair.oldMark > 0)
            marks.append({pair.key(), pair.oldMark});
    }
    // A mark already there changes in its place, a new one comes last.
    for (int i = 0; i < finished; ++i) {
        auto held = std::find_if(marks.begin(), marks.end(),
                                 [&](const auto &mark) { return mark.first == m_pairs[i].key(); });
        if (held != marks.end())
            held->second = ArticlesPerSource;
        else
            marks.append({m_pairs[i].key(), ArticlesPerSource});
    }
    QByteArray ini = settings() + "[Groups]\n";
    for (const auto &[key, mark] : marks)
        ini += key + '=' + QByteArray::number(mark) + '\n';
    return ini;
}

QByteArray LongCopy::article(const QByteArray &source, int number)
{
    // Number and source make each text unique, which counting by text depends on.
    const QByteArray token = QByteArray::number(number) + '.' + source;
    // The body's three high bytes are not valid UTF-8, so a text decoded and encoded again on its
    // way would no longer match.
    return "Path: fault.example.org!not-for-mail\n"
           "From: Prüfer <pruefer@example.org>\n"
           "Newsgroups: " + source + "\n"
           "Subject: Beitrag " + token + "\n"
           "Message-ID: <" + token + "@fault.example.org>\n"
           "\n"
           "Text von " + token + " mit \xe4\xf6\xfc.\n";
}

TargetContents TargetContents::read(const StandinStore &store, const LongCopy &copy)
{
    TargetContents contents;
    for (const LongCopy::Pair &pair : copy.pairs()) {
        // Targets recur among the pairs; reading one again would multiply its counts and look like
        // duplicates.
        if (contents.m_counts.contains(pair.target))
            continue;
        QHash<QByteArray, int> &counts = contents.m_counts[pair.target];
        const StandinStore::Group group = store.group(pair.target);
        for (qint32 n = group.min; n <= group.max; ++n)
            ++counts[store.articleFile(pair.target, n)];
    }
    return contents;
}

int TargetContents::count(const QByteArray &target, const QByteArray &text) const
{
    return m_counts.value(target).value(text);
}

int TargetContents::present(const LongCopy::Pair &pair, const QByteArrayList &sourceTexts) const
{
    int present = 0;
    // A text counts once however many copies there are; the surplus is left to duplicates().
    for (const QByteArray &text : sourceTexts)
        present += count(pair.target, text) > 0 ? 1 : 0;
    return present;
}

int TargetContents::duplicates(const LongCopy::Pair &pair, const QByteArrayList &sourceTexts) const
{
    int duplicates = 0;
    for (const QByteArray &text : sourceTexts)
        duplicates += qMax(count(pair.target, text) - 1, 0);
    return duplicates;
}

// Expects one list of texts for each source that feeds the target. A foreign text is listed once
// whatever its count, in no particular order.
QByteArrayList TargetContents::strangers(const QByteArray &target, const QList<QByteArrayList> &allowed) const
{
    QByteArrayList strangers;
    const QHash<QByteArray, int> counts = m_counts.value(target);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const bool known = std::any_of(allowed.cbegin(), allowed.cend(),
                                       [&](const QByteArrayList &texts) { return texts.contains(it.key()); });
        if (!known)
            strangers.append(it.key());
    }
    return strangers;
}
