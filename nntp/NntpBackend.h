#pragma once

#include "ArticleReadAhead.h"
#include "GroupFiling.h"
#include "HandleTable.h"
#include "ImportText.h"
#include "NewsBackend.h"
#include "NntpConnection.h"
#include "NntpSettings.h"
#include "ReaderState.h"
#include "StoredArticle.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>

#include <deque>
#include <functional>
#include <optional>

// Tessaro.App over NNTP: each operation one or two commands on one kept
// reader connection (MODE READER); IHAVE (or TAKETHIS, where the server
// streams) goes over a second, transit connection, and what the target
// holds is asked on a third, the lookup connection. A connection found
// lost is opened once more and the call repeated; the group it had
// selected is selected again by that call. Articles asked one after
// another are read ahead (ArticleReadAhead).
class NntpBackend : public NewsBackend
{
public:
    explicit NntpBackend(const NntpSettings &settings);

    // The settings' timeout counts from here for the work of one call,
    // retry included. Without it, each exchange gets that time of its own.
    void startCall() override;

    // LIST ACTIVE anew; NewsGrpName answers from this list.
    qint32 groupCount() override;
    QString groupName(qint32 index) override;
    // GROUP; 411 is an unknown group.
    qint32 openGroup(const QString &group) override;
    // GROUP anew: the low and high water marks as the server reports them.
    qint32 lowestNumber(qint32 handle) override;
    qint32 highestNumber(qint32 handle) override;
    // ARTICLE by number; 423 (no article of that number) is an empty text.
    QByteArray articleText(qint32 handle, qint32 number) override;
    // Nothing for an empty text. The target's flag is checked first, once
    // per target and group count. Counts as stored only what the target
    // holds afterwards: an article the server took must be filed in the
    // target (else the import fails, naming the target's flag); a
    // Message-ID the server knows is looked up, and the article stored
    // under the next further ID when the target lacks it now.
    void importArticle(const QByteArray &text, const QString &group, bool keepsMessageId, bool reserved) override;
    void closeGroup(qint32 handle) override;
    // The article after the one asked last, once its answer has wholly
    // come; an import takes it while the server stores. It stays ready
    // across imports; another article asked, GROUP, LIST ACTIVE and
    // NewsGrpClose drop it.
    std::optional<ReadyArticle> readyArticle() override;
    void readyArticleGiven() override { m_onReader.ready.reset(); }

    // Imports stream where the transit connection does (store = ihave):
    // each article goes out with TAKETHIS at once, and its answer is read
    // when the session asks for it. An import is answered as stored only
    // as importArticle() would answer it: after its 239 and the look that
    // the target holds it. A 439 is followed, once the answers of the
    // articles sent after it are in, by what importArticle() does after a
    // 439 (IHAVE under the same ID, the lookup, further IDs); the others
    // keep their order. A connection that breaks under streamed articles
    // costs each of them one more try on a new one, in their order.
    ImportWindow importWindow() const override;
    void beginImport(const QByteArray &text, const QString &group, bool keepsMessageId, bool reserved) override;
    bool importAnswered(QDeadlineTimer until) override;
    AnswerWait answerWait() override;

private:
    struct ListedGroup
    {
        QString name;
        QByteArray wireName;
    };

    // Runs work on the connection, opened when it is closed, within the
    // call's deadline; the password never reaches an error.
    void onConnection(NntpConnection &connection, const std::function<void()> &work);
    void tryTwice(NntpConnection &connection, const std::function<void()> &work);
    void takeList();
    static QList<ListedGroup> usableGroups(const QByteArray &list);
    QByteArray fetchArticle(const QString &group, qint32 number);
    QByteArray readArticle(const QString &label, const QString &group, qint32 number);
    std::optional<ReadyArticle> takeArrivedArticle();
    QByteArray wireName(const QString &group) const;
    GroupMarks selectGroup(const QString &group);
    // GROUP on the open reader connection.
    GroupMarks selectOnReader(const QString &group);
    void requireTarget(const QString &group);
    // A usable name of a target whose flag was checked.
    void requireImportable(const QString &group);
    // Answer true when the server took the article, false when it knows
    // its Message-ID; raise AppError on any other answer. mayStream: see
    // storeOnTransit.
    bool offer(const ImportText &prepared, const QString &group, bool &mayStream);
    bool storeByPost(const ImportText &prepared, const QString &group);
    // Asked on the lookup connection; a "no" only from one opened since.
    bool inTarget(const QByteArray &messageId, const QString &group, Claim claim);
    [[noreturn]] void failTakenElsewhere(const ImportText &prepared, const QString &group);
    // importArticle() from its first ID on; mayStream false: that ID was
    // refused to TAKETHIS already.
    void storeFrom(const QByteArray &text, const QString &group, bool keepsMessageId, bool mayStream);

    // An import begun and not answered yet (NntpBackendImports.cpp).
    struct PendingImport
    {
        enum class State {
            Sent,      // TAKETHIS is out, its answer not read
            Taken,     // 239; the look that the target holds it still to come
            Verifying, // 239, and HEAD is out on the lookup connection
            Refused,   // 439
            Unsent,    // its connection broke before the answer
            Done,      // answered: stored, or failure
        };
        QByteArray text;
        QString group;
        bool keepsMessageId = false;
        ImportText prepared;
        QDeadlineTimer deadline;
        State state = State::Done;
        std::optional<AppError> failure;
        int lookupOpening = 0; // the lookup connection's opening its HEAD went out on
    };
    bool streamsImports();
    bool transitAnswerArrived(QDeadlineTimer until);
    void readOldestAnswer();
    void readArrivedAnswers();
    void readAllAnswers();
    void breakStream();
    void askLookup(PendingImport &import);
    void readOldestLookup();
    void readAllLookups();
    void dropLookups();
    // Runs work on the lookup connection once the answers to the HEADs
    // sent ahead on it are read.
    void onLookup(const std::function<void()> &work);
    void settle(PendingImport &import);
    void storeAgainFirst();

    std::deque<PendingImport> m_imports;

    NntpSettings m_settings;
    NntpConnection m_reader;
    ArticleReadAhead m_readAhead{m_reader};
    NntpConnection m_transit;
    // Whether a target files articles, and whether it holds one: apart
    // from the reader, whose read-ahead they would end.
    NntpConnection m_lookup;
    QList<ListedGroup> m_groups;
    HandleTable m_handles;
    GroupFiling m_filing;
    std::optional<QDeadlineTimer> m_callDeadline;
    ReaderState m_onReader;
};
