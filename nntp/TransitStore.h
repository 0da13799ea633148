#pragma once

#include "ImportText.h"
#include "NntpConnection.h"

#include <QString>

#include <functional>

// Stores an article on the transit connection (store = ihave). Answers
// true when the server took it, false when it knows its Message-ID (435
// to IHAVE); raises AppError on any other answer.
//
// Where the connection streams, TAKETHIS sends the command and the
// article at once: one round trip instead of IHAVE's two. Its refusal 439
// does not tell a duplicate from a refused article, so the article is then
// offered by IHAVE under the same ID, whose answer does. A refused article
// leaves its ID in the server's memory (INN: remembertrash), and TAKETHIS
// under a further ID would only be refused again without a reason: after a
// 439, mayStream turns false and the rest of that import goes by IHAVE.
// mayStream is true at the start of each import. meanwhile runs while the
// server works on the article.
bool storeOnTransit(NntpConnection &transit, const ImportText &prepared, const QString &group, bool &mayStream,
                    const std::function<void()> &meanwhile = {});

// Streaming: TAKETHIS with the article, its answer left for
// takeThisAnswer(), so that several articles are on their way at once.
// The server answers them in the order they were sent.
void sendTakeThis(NntpConnection &transit, const ImportText &prepared, const QString &group);
// The answer to the oldest TAKETHIS sent: true for 239, false for 439;
// any other answer closes the connection and raises AppError.
bool takeThisAnswer(NntpConnection &transit, const ImportText &prepared, const QString &group);
