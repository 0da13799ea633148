/*
 * Hands an article to the server over the transit connection and reduces the answer to taken or
 * not taken. storeOnTransit() tries TAKETHIS where streaming is allowed and falls back to IHAVE.
 * sendTakeThis() and takeThisAnswer() do the TAKETHIS exchange in halves, each send needing its
 * answer read later in the same order; isTaken() judges the answer for both ways.
 */
#include "TransitStore.h"

#include "NntpCodes.h"

namespace {
// true for 239 (taken), false for 439 (not taken, for whatever reason).
bool isTaken(NntpConnection &transit, const QString &label, const NntpReply &reply)
{
    if (reply.code == NntpCode::TakethisAccepted)
        return true;
    if (reply.code == NntpCode::TakethisRejected)
        return false;
    // The article went out unasked: a server that did not take it may be
    // reading its lines as commands.
    const AppError error = transit.unexpected(label, reply);
    transit.close();
    throw error;
}

bool takeThis(NntpConnection &transit, const ImportText &prepared, const QString &group,
              const std::function<void()> &meanwhile)
{
    const QString label = importLabel("TAKETHIS", prepared, group);
    return isTaken(transit, label,
                   transit.commandWithArticle("TAKETHIS " + prepared.messageId, prepared.article, label, meanwhile));
}

bool storeByIhave(NntpConnection &transit, const ImportText &prepared, const QString &group,
                  const std::function<void()> &meanwhile)
{
    const QString label = importLabel("IHAVE", prepared, group);
    const NntpReply offer = transit.command("IHAVE " + prepared.messageId, label);
    if (offer.code == NntpCode::TransferNotWanted)
        return false;
    // Any code but the go-ahead raises here, before any of the article is sent.
    if (offer.code != NntpCode::TransferWanted)
        throw transit.unexpected(label, offer);
    const NntpReply stored = transit.sendArticle(prepared.article, label, meanwhile);
    if (stored.code != NntpCode::TransferOk)
        throw transit.unexpected(label, stored);
    return true;
}
} // namespace

bool storeOnTransit(NntpConnection &transit, const ImportText &prepared, const QString &group, bool &mayStream,
                    const std::function<void()> &meanwhile)
{
    if (mayStream && transit.streams()) {
        if (takeThis(transit, prepared, group, meanwhile))
            return true;
        // mayStream is the caller's variable, so the change outlasts this call: later calls given
        // the same variable go straight to IHAVE.
        mayStream = false;
    }
    return storeByIhave(transit, prepared, group, meanwhile);
}

void sendTakeThis(NntpConnection &transit, const ImportText &prepared, const QString &group)
{
    transit.sendWithArticle("TAKETHIS " + prepared.messageId, prepared.article,
                            importLabel("TAKETHIS", prepared, group));
}

// prepared and group serve only to build the label; which TAKETHIS is answered depends on the
// order of sending alone, so the caller has to pass the oldest article still unanswered.
bool takeThisAnswer(NntpConnection &transit, const ImportText &prepared, const QString &group)
{
    const QString label = importLabel("TAKETHIS", prepared, group);
    return isTaken(transit, label, transit.readReply(label));
}
