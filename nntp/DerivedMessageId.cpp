/*
 * Joins group, old ID and any attempt above 0 by line feeds, hashes them with SHA-256 and keeps 40
 * hex digits.
 */
#include "DerivedMessageId.h"

#include <QCryptographicHash>

QByteArray derivedMessageId(const QString &group, const QByteArray &oldId, int attempt)
{
    QByteArray named = group.toUtf8() + '\n' + oldId;
    if (attempt > 0)
        named += '\n' + QByteArray::number(attempt);
    return '<' + QCryptographicHash::hash(named, QCryptographicHash::Sha256).toHex().left(40)
           + "@tessaro-nntp.invalid>";
}
