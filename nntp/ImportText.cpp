/*
 * Rewrites the header of an article so that the server can store it as a copy in one target group.
 * split() cuts the text into fields and body, the helpers change the field list in place, and
 * joined() puts both together again. Header lines leave with CRLF whatever they came with; a body
 * that is there passes through untouched. NntpBackend::storeFrom() calls prepareImport() again
 * with a higher attempt when the server knows the ID but the target does not hold the article.
 */
#include "ImportText.h"

#include "NntpRefusal.h"

#include <QList>
#include <QRegularExpression>

namespace {
// One header field with its continuation lines, each without line end.
struct Field
{
    QByteArray name; // as written
    // Begins with the name and its colon, which value() skips. A line without a colon is all name,
    // so its value is empty.
    QByteArray lines;

    bool is(const char *other) const { return name.compare(other, Qt::CaseInsensitive) == 0; }
    // Folds and inner blanks stay: IDs that differ in them are different IDs.
    QByteArray value() const { return lines.mid(name.size() + 1).trimmed(); }
};

struct SplitArticle
{
    QList<Field> fields;
    QByteArray body; // from the empty line on (its line end included), as it was
};

QByteArray withoutCr(const QByteArray &line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

SplitArticle split(const QByteArray &text)
{
    SplitArticle article;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArray line = withoutCr(text.mid(start, end - start));
        if (line.isEmpty()) {
            article.body = text.mid(start);
            return article;
        }
        // A blank at the start of the very first line continues nothing, so that line becomes a
        // field of its own.
        if ((line[0] == ' ' || line[0] == '\t') && !article.fields.isEmpty()) {
            article.fields.last().lines += "\r\n" + line;
        } else {
            const qsizetype colon = line.indexOf(':');
            article.fields.append({colon < 0 ? line : line.left(colon), line});
        }
        start = end + 1;
    }
    // Without an empty line the whole text was header; this one ends it, with no body after it.
    article.body = "\r\n";
    return article;
}

QByteArray joined(const SplitArticle &article)
{
    QByteArray text;
    for (const Field &field : article.fields)
        text += field.lines + "\r\n";
    return text + article.body;
}

Field field(const QByteArray &name, const QByteArray &value)
{
    return {name, name + ": " + value};
}

qsizetype find(const QList<Field> &fields, const char *name)
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].is(name))
            return i;
    return -1;
}

void removeAll(QList<Field> &fields, const char *name)
{
    fields.removeIf([name](const Field &field) { return field.is(name); });
}

void renameAll(QList<Field> &fields, const char *name)
{
    for (Field &field : fields)
        if (field.is(name))
            field = {"X-Original-" + field.name, "X-Original-" + field.lines};
}

// "<left@right>" of printable ASCII, no blank: an ID a server takes on
// the command line. INN answers 435 to anything else too, as if it held it.
bool isUsableMessageId(const QByteArray &id)
{
    // Both sides of the "@" exclude angle brackets and blanks, so a folded ID, whose line break
    // value() keeps, does not match either.
    static const QRegularExpression form(QStringLiteral("^<[\\x21-\\x3b\\x3d\\x3f-\\x7e]+@[\\x21-\\x3b\\x3d\\x3f-\\x7e]+>$"));
    return id.size() <= 250 && form.match(QLatin1String(id)).hasMatch();
}

// The Message-ID after the rewrite; the field stays where it was.
QByteArray settleMessageId(QList<Field> &fields, const QString &group, bool keepsMessageId, const QByteArray &text,
                           int attempt)
{
    const qsizetype at = find(fields, "Message-ID");
    const QByteArray oldId = at < 0 ? QByteArray() : fields[at].value();
    const bool usable = isUsableMessageId(oldId);
    if (usable && !keepsMessageId && attempt == 0)
        return oldId;
    // An unusable ID may be empty or shared by many articles, so the whole text names the article
    // instead.
    const QByteArray id = derivedMessageId(group, usable ? oldId : text, attempt);
    if (at < 0) {
        fields.prepend(field("Message-ID", id));
        return id;
    }
    // X-Original-Message-ID fields of the source stay where they are.
    const qsizetype now = find(fields, "Message-ID");
    fields[now] = field(fields[now].name, id);
    if (!oldId.isEmpty())
        fields.insert(now + 1, field("X-Original-Message-ID", oldId));
    return id;
}

// "group:number" of the first entry of the Xref field.
QByteArray sourceOf(const QList<Field> &fields)
{
    const qsizetype at = find(fields, "Xref");
    if (at < 0)
        return {};
    // The first word of Xref is the server's name: "news de.a:5 de.b:7" gives "de.a:5".
    const QList<QByteArray> words = fields[at].value().simplified().split(' ');
    return words.size() > 1 ? words[1] : QByteArray();
}

void setNewsgroups(QList<Field> &fields, const QString &group)
{
    const qsizetype at = find(fields, "Newsgroups");
    if (at < 0)
        fields.prepend(field("Newsgroups", group.toUtf8()));
    else
        fields[at] = field(fields[at].name, group.toUtf8());
    removeAll(fields, "Xref");
}
} // namespace

ImportText prepareImport(const QByteArray &text, const QString &group, bool keepsMessageId, Transfer transfer,
                         int attempt)
{
    SplitArticle article = split(text);
    QList<Field> &fields = article.fields;
    // Must come before setNewsgroups(), which removes the Xref field that this reads.
    const QByteArray source = sourceOf(fields);
    setNewsgroups(fields, group);
    for (const char *name : {"Control", "Also-Control", "Supersedes"})
        renameAll(fields, name);
    if (transfer == Transfer::Post) {
        for (const char *name : {"NNTP-Posting-Host", "NNTP-Posting-Date", "Injection-Info", "Injection-Date",
                                 "X-Trace", "X-Complaints-To"})
            removeAll(fields, name);
    } else if (find(fields, "Path") < 0) {
        fields.prepend(field("Path", "not-for-mail"));
    }
    // Gets the text as it came, not the changed fields, so a derived ID does not depend on whether
    // IHAVE or POST carries the article.
    const QByteArray id = settleMessageId(fields, group, keepsMessageId, text, attempt);
    return {id, joined(article), source};
}

QString articleName(const ImportText &prepared)
{
    return prepared.source.isEmpty() ? QStringLiteral("Artikel")
                                     : QStringLiteral("Artikel %1").arg(serverWords(prepared.source));
}

QString importLabel(const char *command, const ImportText &prepared, const QString &group)
{
    // One arg() call takes all four values, so a "%1" inside a group name or source is not
    // replaced in turn.
    return QStringLiteral("%1 %2 (%3 für %4)")
        .arg(QString::fromLatin1(command), QString::fromLatin1(prepared.messageId), articleName(prepared), group);
}
