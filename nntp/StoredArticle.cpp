/*
 * Finds out over a reader connection whether the server files an article under a group, by
 * fetching its head and reading where Xref or Newsgroups puts it. targetHolds() does this in one
 * go and, for an ID the server merely knows, goes on to check the number found with GROUP and
 * STAT. askHead() and headNamesGroup() split the HEAD exchange, so the answers have to be read in
 * the order the commands were sent.
 */
#include "StoredArticle.h"

#include "NntpCodes.h"
#include "NntpRefusal.h"
#include "ReadLimits.h"

namespace {
// The value of the first field of that name, its folds undone.
QByteArray fieldValue(const QByteArray &head, const QByteArray &name)
{
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].toLower().startsWith(name.toLower() + ':'))
            continue;
        QByteArray value = lines[i].mid(name.size() + 1);
        // A line that begins with a blank or tab continues the field; moving i along joins each
        // fold once.
        while (i + 1 < lines.size() && (lines[i + 1].startsWith(' ') || lines[i + 1].startsWith('\t')))
            value += ' ' + lines[++i];
        // simplified() also drops a CR left by the split at LF and turns runs of blanks into one,
        // so filedNumber() can split Xref at single blanks.
        return value.simplified();
    }
    return {};
}

QString headLabel(const QByteArray &messageId)
{
    return QStringLiteral("HEAD %1").arg(QString::fromLatin1(messageId));
}

QByteArray readHead(NntpConnection &reader, const QString &label)
{
    try {
        return reader.readBlock(label, ReadLimits::Head);
    } catch (const BlockTooLarge &) {
        fail(QStringLiteral("Der Newsserver schickt auf %1 mehr als %2 Bytes Kopf").arg(label).arg(ReadLimits::Head));
    }
}

// The head of the article of that ID; none when the server holds none.
std::optional<QByteArray> headOf(NntpConnection &reader, const QByteArray &messageId)
{
    const QString label = headLabel(messageId);
    const NntpReply reply = reader.command("HEAD " + messageId, label);
    // 430: no such article; 501: an ID the server does not take as one.
    if (reply.code == NntpCode::NoArticleWithThatId || reply.code == NntpCode::SyntaxError)
        return std::nullopt;
    if (reply.code != NntpCode::HeadFollows)
        throw reader.unexpected(label, reply);
    return readHead(reader, label);
}

// Whether number is within the group's current range and holds the
// article of that ID.
bool numberHolds(NntpConnection &reader, const QByteArray &group, qint64 number, const QByteArray &messageId)
{
    const QString groupLabel = QStringLiteral("GROUP %1").arg(serverWords(group));
    // STAT by number looks in the selected group, so GROUP comes first; this group then stays
    // selected on the reader.
    const NntpReply selected = reader.command("GROUP " + group, groupLabel);
    if (selected.code != NntpCode::GroupSelected)
        throw reader.unexpected(groupLabel, selected);
    const QList<QByteArray> marks = selected.words.simplified().split(' ');
    // For "211 12 5 16 de.a" the words are 12, 5, 16 and the name: number 17 lies above 16 and
    // fails without a STAT.
    if (marks.size() < 3 || number < marks[1].toLongLong() || number > marks[2].toLongLong())
        return false;
    const QByteArray numberText = QByteArray::number(number);
    const QString statLabel = QStringLiteral("STAT %1 in %2").arg(number).arg(serverWords(group));
    const NntpReply stat = reader.command("STAT " + numberText, statLabel);
    if (stat.code == NntpCode::NoSuchArticleNumber)
        return false;
    if (stat.code != NntpCode::ArticleExists)
        throw reader.unexpected(statLabel, stat);
    // "223 number <id>"
    return stat.words.simplified().split(' ').value(1) == messageId;
}
} // namespace

std::optional<qint64> filedNumber(const QByteArray &head, const QByteArray &group)
{
    const QByteArray xref = fieldValue(head, "Xref");
    if (!xref.isEmpty()) {
        // "Xref: host group:number group:number …"
        const QList<QByteArray> entries = xref.split(' ');
        // Entry 0 is the host. In "news de.a:17", entry 1 splits at its last colon into de.a and
        // 17; an entry without a colon gives -1 and is passed over.
        for (qsizetype i = 1; i < entries.size(); ++i) {
            const qsizetype colon = entries[i].lastIndexOf(':');
            if (colon > 0 && entries[i].left(colon) == group)
                return entries[i].mid(colon + 1).toLongLong();
        }
        // An Xref that leaves the group out settles it: Newsgroups counts only where Xref is
        // missing or empty.
        return std::nullopt;
    }
    for (const QByteArray &name : fieldValue(head, "Newsgroups").split(','))
        if (name.trimmed() == group)
            return 0;
    return std::nullopt;
}

bool targetHolds(NntpConnection &reader, const QByteArray &messageId, const QByteArray &group, Claim claim)
{
    const std::optional<QByteArray> head = headOf(reader, messageId);
    if (!head)
        return false;
    const std::optional<qint64> number = filedNumber(*head, group);
    if (!number)
        return false;
    // A server without Xref names no number to ask for.
    if (claim == Claim::JustTaken || *number == 0)
        return true;
    return numberHolds(reader, group, *number, messageId);
}

void askHead(NntpConnection &reader, const QByteArray &messageId)
{
    reader.send({"HEAD " + messageId}, headLabel(messageId));
}

bool headNamesGroup(NntpConnection &reader, const QByteArray &messageId, const QByteArray &group)
{
    const QString label = headLabel(messageId);
    const NntpReply reply = reader.readReply(label);
    if (NntpCode::isFailure(reply.code))
        return false;
    if (reply.code != NntpCode::HeadFollows)
        throw reader.unexpected(label, reply);
    // The head is read to its end before it is judged, so the next reply read starts at a status
    // line.
    return filedNumber(readHead(reader, label), group).has_value();
}
