#include "StoredArticle.h"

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
        while (i + 1 < lines.size() && (lines[i + 1].startsWith(' ') || lines[i + 1].startsWith('\t')))
            value += ' ' + lines[++i];
        return value.simplified();
    }
    return {};
}
} // namespace

bool headFiledIn(const QByteArray &head, const QByteArray &group)
{
    const QByteArray xref = fieldValue(head, "Xref");
    if (!xref.isEmpty()) {
        // "Xref: host group:number group:number …"
        const QList<QByteArray> entries = xref.split(' ');
        for (qsizetype i = 1; i < entries.size(); ++i)
            if (entries[i].left(entries[i].lastIndexOf(':')) == group)
                return true;
        return false;
    }
    for (const QByteArray &name : fieldValue(head, "Newsgroups").split(','))
        if (name.trimmed() == group)
            return true;
    return false;
}

bool holdsArticle(NntpConnection &reader, const QByteArray &messageId, const QByteArray &group)
{
    const QString label = QStringLiteral("HEAD %1").arg(QString::fromLatin1(messageId));
    const NntpReply reply = reader.command("HEAD " + messageId, label);
    // 430: no such article; 501: an ID the server does not take as one.
    if (reply.code == 430 || reply.code == 501)
        return false;
    if (reply.code != 221)
        throw reader.unexpected(label, reply);
    try {
        return headFiledIn(reader.readBlock(label, ReadLimits::Head), group);
    } catch (const BlockTooLarge &) {
        fail(QStringLiteral("Der Newsserver schickt auf %1 mehr als %2 Bytes Kopf").arg(label).arg(ReadLimits::Head));
    }
}
