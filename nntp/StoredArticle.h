#pragma once

#include "NntpConnection.h"

#include <QByteArray>

#include <optional>

// Whether the server holds an article in a group, asked on a reader
// connection. A server's "duplicate" answer says only that it knows the
// ID, also of articles it refused, cancelled or expired; and an Xref field
// says where the server once filed an article, not that the group holds
// it now (INN's timehash keeps the articles of a removed group, and a
// group made anew numbers from 1 again).
enum class Claim {
    // The server took the article just now: its head must name the group.
    JustTaken,
    // The server knows the ID: its head must name the group under a
    // number within the group's current range, and that number must hold
    // the same ID (GROUP, STAT).
    Known,
};
bool targetHolds(NntpConnection &reader, const QByteArray &messageId, const QByteArray &group, Claim claim);

// The same look for an article the server just took, in two halves, so
// that the looks of several articles are under way at once: askHead()
// sends HEAD without waiting, headNamesGroup() reads the answer to the
// oldest HEAD asked. true only for a head that names the group; false for
// any other answer that leaves the connection in step (no such article,
// another group, a login asked for), where only targetHolds() on a
// connection opened since the store may decide.
void askHead(NntpConnection &reader, const QByteArray &messageId);
bool headNamesGroup(NntpConnection &reader, const QByteArray &messageId, const QByteArray &group);

// Where an article's head files it in group: the number in its Xref
// field. A head without Xref files it there when its Newsgroups field
// names the group; the number is then 0 (unknown).
std::optional<qint64> filedNumber(const QByteArray &head, const QByteArray &group);
