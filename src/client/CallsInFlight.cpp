/*
 * Keeps calls to the news server running ahead of their answers, within limits on number and
 * bytes. ArticleLoadsAhead queues loads and hands their texts out in number order; ImportsUnderWay
 * queues imports and waits for the oldest when a limit is reached. Both take answers from the
 * front of a deque, in the order sent.
 */
#include "client/CallsInFlight.h"

#include "client/ArticleCopy.h"

ArticleLoadsAhead::ArticleLoadsAhead(NewsServer &server, qint32 handle, qint32 first, qint32 last)
    : m_server(server), m_handle(handle), m_nextToSend(first), m_last(last)
{
}

QByteArray ArticleLoadsAhead::take(qint32 number)
{
    // Sending comes first, so the queue holds at least the wanted article, even on the first call.
    sendMore();
    // The front's number follows from the queue: with 8 next to send and 3 loads queued, it is 5.
    Q_ASSERT(!m_loads.empty() && m_nextToSend - qint64(m_loads.size()) == number);
    Load load = std::move(m_loads.front());
    m_loads.pop_front();
    m_window = qMin(m_window + 1, InFlight::LoadsAhead);
    if (load.failure)
        std::rethrow_exception(load.failure);
    if (load.text) {
        m_heldBytes -= load.text->size();
        return *std::move(load.text);
    }
    QByteArray text = load.call->takeText();
    m_largest = qMax(m_largest, text.size());
    return text;
}

// Answers that have come are read now, so that their sizes count before
// more loads go.
void ArticleLoadsAhead::takeInArrived()
{
    for (Load &load : m_loads) {
        if (load.text || load.failure)
            continue;
        if (!load.call->hasArrived())
            return; // answers come in the order of their calls
        try {
            load.text = load.call->takeText();
            m_heldBytes += load.text->size();
            m_largest = qMax(m_largest, load.text->size());
        } catch (...) {
            // Kept until this article's turn, so that the texts before it are still handed out.
            load.failure = std::current_exception();
        }
    }
}

bool ArticleLoadsAhead::roomForAnother() const
{
    if (m_loads.empty())
        return true; // the one at hand always goes
    if (qsizetype(m_loads.size()) >= m_window)
        return false;
    qsizetype underWay = 0;
    for (const Load &load : m_loads)
        underWay += load.text || load.failure ? 0 : 1;
    // With 2 MiB held, a largest text of 1 MiB and one load under way, 2 + 1 * 2 = 4 MiB still
    // fits; a second load under way would make it 5.
    return m_heldBytes + m_largest * (underWay + 1) <= InFlight::TextBytes;
}

void ArticleLoadsAhead::sendMore()
{
    takeInArrived();
    for (; m_nextToSend <= m_last && roomForAnother(); ++m_nextToSend)
        m_loads.push_back({m_server.sendNewsArtText(m_handle, qint32(m_nextToSend)), std::nullopt, {}});
}

void ImportsUnderWay::send(const QByteArray &text, const QByteArray &target)
{
    // An empty queue ends the wait, so a text larger than the byte limit still goes, alone.
    while (!m_underWay.empty()
           && (qsizetype(m_underWay.size()) >= InFlight::ImportsUnanswered
               || m_bytes + text.size() > InFlight::TextBytes))
        takeOldest();
    m_underWay.push_back({sendUnchangedCopy(m_server, text, target), text.size()});
    m_bytes += text.size();
}

void ImportsUnderWay::settle()
{
    while (!m_underWay.empty())
        takeOldest();
}

void ImportsUnderWay::takeOldest()
{
    // The entry leaves the queue and the byte count before takeDone can throw, so both still agree
    // after a failure.
    Import import = std::move(m_underWay.front());
    m_underWay.pop_front();
    m_bytes -= import.bytes;
    import.call->takeDone();
}
