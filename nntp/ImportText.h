#pragma once

#include "DerivedMessageId.h"

#include <QByteArray>
#include <QString>

// An article made ready for the news server, and the Message-ID under
// which the server will hold it.
struct ImportText
{
    QByteArray messageId;
    QByteArray article;
    // Where the text came from, "group:number" from its Xref field; empty
    // when it has none.
    QByteArray source;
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
//   derivedMessageId(group, old ID), the old one kept in an
//   X-Original-Message-ID field right after it (one that the text had
//   already stays as it was); a text whose Message-ID is missing, empty or
//   no valid ID (blanks, no "@", not in "<>") gets one derived from its
//   bytes, the old value kept beside it the same way;
// - IHAVE needs a Path: a text without one gets "Path: not-for-mail".
// attempt > 0 asks for the article under the attempt-th further ID, for a
// server that remembers the first one but does not hold the article
// under it; the ID then always moves to X-Original-Message-ID.
ImportText prepareImport(const QByteArray &text, const QString &group, bool keepsMessageId, Transfer transfer,
                         int attempt = 0);

// How a message names the article: "Artikel de.a:5", or "Artikel".
QString articleName(const ImportText &prepared);

// How a message names the import: "IHAVE <id> (Artikel de.a:5 für de.ziel)".
QString importLabel(const char *command, const ImportText &prepared, const QString &group);
