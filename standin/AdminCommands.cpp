/*
 * Carries out the administration commands, which are kept in a table of name, argument count and
 * function. A caller finds an entry with findAdminCommand(), must check the number of arguments
 * against argumentCount, and then calls run: the functions index their arguments without looking
 * at the size. The three posting commands meet in postTexts(), which hands all articles to the
 * store in one call. Bad input leaves through an exception, so a function that returns answers 0.
 */
#include "AdminCommands.h"

#include "ArticleText.h"
#include "Mbox.h"
#include "StandinError.h"
#include "Store.h"
#include "WholeFileRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {
// The explicit length lets article bytes through unchanged, zero bytes included.
void printBytes(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void printLine(const QString &line)
{
    printBytes(line.toLocal8Bit() + '\n');
}

// Text such as "12a", an empty one or a number above 2147483647 is refused. Negative numbers pass,
// as only the form is checked here.
qint32 parseNumber(const QString &text)
{
    bool ok = false;
    const qint32 number = text.toInt(&ok);
    if (!ok)
        fail(QStringLiteral("Keine gültige Artikelnummer: \"%1\"").arg(text));
    return number;
}

QByteArray readArticleFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("Keine lesbare Datei: %1").arg(path));
    return readWholeFile(path);
}

// numbers must not be empty, as first() and last() need an element. Articles 7, 8 and 9 are
// reported as 3 articles, "Nr. 7 bis 9".
void reportStored(const QString &group, const QList<qint32> &numbers)
{
    if (numbers.size() == 1)
        printLine(QStringLiteral("Artikel %1 in %2 gespeichert").arg(numbers.first()).arg(group));
    else
        printLine(QStringLiteral("%1 Artikel in %2 gespeichert (Nr. %3 bis %4)")
                      .arg(numbers.size())
                      .arg(group)
                      .arg(numbers.first())
                      .arg(numbers.last()));
}

// Line ends are converted for the whole batch before the store is called, and the single append()
// yields the numbers for one report.
int postTexts(Store &store, const QString &group, const QByteArrayList &texts)
{
    QByteArrayList articles;
    for (const QByteArray &text : texts)
        articles.append(withCrLf(text));
    reportStored(group, store.append(group, articles));
    return 0;
}

int createGroup(Store &store, const QStringList &args)
{
    store.createGroup(args[0]);
    printLine(QStringLiteral("Gruppe %1 angelegt").arg(args[0]));
    return 0;
}

int removeGroup(Store &store, const QStringList &args)
{
    store.removeGroup(args[0]);
    printLine(QStringLiteral("Gruppe %1 entfernt").arg(args[0]));
    return 0;
}

int post(Store &store, const QStringList &args)
{
    return postTexts(store, args[0], {readArticleFile(args[1])});
}

int postDir(Store &store, const QStringList &args)
{
    const QDir dir(args[1]);
    if (!QFileInfo(args[1]).isDir() || !dir.isReadable())
        fail(QStringLiteral("Kein lesbarer Ordner: %1").arg(args[1]));
    // Subfolders are left out, and so are hidden files, which would need QDir::Hidden.
    QStringList names = dir.entryList(QDir::Files);
    // This order is the one in which the texts reach the store. Comparing the encoded bytes makes
    // it independent of the locale: "B" comes before "a", and "10" before "9".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QFile::encodeName(a) < QFile::encodeName(b);
    });
    if (names.isEmpty())
        fail(QStringLiteral("Der Ordner %1 enthält keine Dateien").arg(args[1]));
    // Every file is read before the first is stored: one bad file stores nothing.
    QByteArrayList texts;
    for (const QString &name : names)
        texts.append(readArticleFile(dir.filePath(name)));
    return postTexts(store, args[0], texts);
}

int postMbox(Store &store, const QStringList &args)
{
    if (!QFileInfo(args[1]).isFile())
        fail(QStringLiteral("Keine lesbare Datei: %1").arg(args[1]));
    // The mbox is split completely before anything is stored, so a malformed one adds no articles.
    return postTexts(store, args[0], splitMbox(readWholeFile(args[1])));
}

int expire(Store &store, const QStringList &args)
{
    const int removed = store.expire(args[0], parseNumber(args[1]));
    // The range is asked for after the removal, so the number shown is the new lower bound.
    printLine(QStringLiteral("%1 Artikel in %2 gelöscht, kleinste Nummer jetzt %3")
                  .arg(removed)
                  .arg(args[0])
                  .arg(store.range(args[0]).min));
    return 0;
}

int list(Store &store, const QStringList &)
{
    for (const QString &group : store.groups()) {
        const ArticleRange r = store.range(group);
        // The columns are name, smallest number, largest number and article count. The count is
        // asked for separately because numbers can have gaps.
        printLine(QStringLiteral("%1 %2 %3 %4").arg(group).arg(r.min).arg(r.max).arg(store.countArticles(group)));
    }
    return 0;
}

int show(Store &store, const QStringList &args)
{
    // Checked before the number is parsed, so an unknown group is reported as such even when the
    // number is bad too.
    if (!store.hasGroup(args[0]))
        fail(unknownGroupText(args[0]));
    const qint32 number = parseNumber(args[1]);
    const QByteArray text = store.article(args[0], number);
    // An empty text stands for a number without an article.
    if (text.isEmpty())
        fail(QStringLiteral("Die Gruppe %1 hat keinen Artikel %2").arg(args[0]).arg(number));
    printBytes(text);
    return 0;
}

int listNew(Store &store, const QStringList &args)
{
    if (!store.hasGroup(args[0]))
        fail(unknownGroupText(args[0]));
    const qint32 since = parseNumber(args[1]);
    const ArticleRange r = store.range(args[0]);
    // With since 5 and a range of 8 to 10 this visits 8, 9 and 10; with since 10 it visits
    // nothing. Counting in 64 bits keeps since + 1, and the last ++n, from overflowing at
    // 2147483647.
    for (qint64 n = std::max<qint64>(qint64(since) + 1, r.min); n <= r.max; ++n) {
        const QByteArray text = store.article(args[0], qint32(n));
        // Numbers without an article are passed over; the others give one line of number, tab and
        // subject.
        if (!text.isEmpty())
            printBytes(QByteArray::number(n) + '\t' + forDisplay(headerValue(text, "Subject")) + '\n');
    }
    return 0;
}

// The count beside each name must cover the highest index its function reads from args.
constexpr AdminCommand Commands[] = {
    {"create-group", 1, createGroup}, {"remove-group", 1, removeGroup}, {"post", 2, post},
    {"post-dir", 2, postDir},         {"post-mbox", 2, postMbox},       {"expire", 2, expire},
    {"list", 0, list},                {"show", 2, show},                {"new", 2, listNew},
};
} // namespace

// Names must match exactly, including case. The result points into the constant table, so it stays
// valid and must not be freed.
const AdminCommand *findAdminCommand(const QString &name)
{
    for (const AdminCommand &command : Commands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}
