#pragma once

#include <QByteArray>
#include <QString>

// An article made ready for the news server, and the Message-ID under
// which the server will hold it.
struct ImportText
{
    QByteArray messageId;
    QByteArray article;
};

enum class Transfer { Ihave, Post };

// Prepares a text for storing into group. Only header fields change; the
// body and every other field keep their bytes:
// - Newsgroups names the group alone;
// - Xref goes (the server writes its own), and for POST also the fields
//   that a reading server sets itself (NNTP-Posting-*, Injection-*,
//   X-Trace, X-Complaints-To);
// - Control, Also-Control and Supersedes become X-Original-…, so that a
//   copy never cancels or replaces anything;
// - a text that keeps its Message-ID (keepsMessageId) gets the ID
//   derivedMessageId(group, old ID), the old one kept in
//   X-Original-Message-ID; a text without Message-ID gets one derived
//   from its bytes;
// - IHAVE needs a Path: a text without one gets "Path: not-for-mail".
ImportText prepareImport(const QByteArray &text, const QString &group, bool keepsMessageId, Transfer transfer);

// The same ID for the same old ID and group, so that an article stored
// again (after an interrupted run) is refused by the server as one it
// already holds.
QByteArray derivedMessageId(const QString &group, const QByteArray &oldId);
