#pragma once

#include "NntpConnection.h"

#include <QByteArray>

// Whether the server holds the article of this Message-ID in group, asked
// on a reader connection (HEAD): a server's "duplicate" answer says only
// that it knows the ID, also of articles it refused, cancelled or expired.
bool holdsArticle(NntpConnection &reader, const QByteArray &messageId, const QByteArray &group);

// Whether an article's head files it in group: its Xref field names the
// group, or, for a head without Xref, its Newsgroups field does.
bool headFiledIn(const QByteArray &head, const QByteArray &group);
