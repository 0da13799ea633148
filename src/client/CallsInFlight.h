#pragma once

#include "client/NewsServer.h"

#include <QByteArray>

#include <deque>
#include <exception>
#include <optional>

// How far a walk's calls run ahead of their answers. A call that changes
// nothing may go before the answers of earlier calls, imports included;
// an import goes in its turn without waiting for the one before it. The
// bench's bare client keeps the same bounds.
namespace InFlight {
// NewsGrpName calls sent beyond the group at hand.
inline constexpr int NamesAhead = 64;
// NewsArtText calls of a pair sent or answered but not yet taken.
inline constexpr int LoadsAhead = 16;
// NewsImport calls not yet answered.
inline constexpr int ImportsUnanswered = 16;
// Article texts loaded ahead, and texts of unanswered imports: each at most
// this much, beyond the one text that always goes.
inline constexpr qsizetype TextBytes = 4 * 1024 * 1024;
} // namespace InFlight

// The texts of one pair's articles first to last of the open group,
// loaded ahead of the one at hand. The window starts at one article and
// grows by one with each article taken, while the texts held and those
// under way (each guessed as large as the largest yet) stay within
// InFlight::TextBytes: articles of many megabytes go one at a time.
class ArticleLoadsAhead
{
public:
    ArticleLoadsAhead(NewsServer &server, qint32 handle, qint32 first, qint32 last);

    // The text of article number, or the failure of its load; numbers are
    // taken one after another from first.
    QByteArray take(qint32 number);

private:
    struct Load
    {
        NewsCallPtr call;
        std::optional<QByteArray> text; // its answer, once taken in
        std::exception_ptr failure;     // or its failure
    };

    void takeInArrived();
    void sendMore();
    bool roomForAnother() const;

    NewsServer &m_server;
    qint32 m_handle;
    qint64 m_nextToSend;
    qint64 m_last;
    int m_window = 1;
    std::deque<Load> m_loads; // the numbers m_nextToSend - size() on
    qsizetype m_heldBytes = 0;
    qsizetype m_largest = 0;
};

// The imports of one pair, each sent without waiting for the answer to the
// one before. A failed import is raised once its answer is taken; those
// sent after it are dropped with their answers.
class ImportsUnderWay
{
public:
    explicit ImportsUnderWay(NewsServer &server) : m_server(server) {}

    // Stores a copy of the text, unchanged, into the target; waits first
    // for the oldest answers while the bounds are full.
    void send(const QByteArray &text, const QByteArray &target);
    // Waits for every answer; raises the first failure in the order sent.
    void settle();

private:
    struct Import
    {
        NewsCallPtr call;
        qsizetype bytes;
    };

    void takeOldest();

    NewsServer &m_server;
    std::deque<Import> m_underWay;
    qsizetype m_bytes = 0;
};
