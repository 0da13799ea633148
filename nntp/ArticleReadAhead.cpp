#include "ArticleReadAhead.h"

#include "NntpCodes.h"

#include <algorithm>

NntpReply ArticleReadAhead::ask(const QString &group, qint32 number, qint32 high, const QString &label)
{
    NntpReply reply;
    if (isNext(group, number)) {
        // The next ones go first, so that the server has them while this
        // answer is read.
        sendAhead(number, high, label);
        reply = m_reader.readReply(label);
        if (reply.code == NntpCode::AuthRequired) {
            // A login now would answer between the answers still on their
            // way: a new connection does it for this number alone.
            m_reader.close();
            throw ConnectionLost(QStringLiteral("Anmeldung verlangt bei %1").arg(label));
        }
    } else {
        reply = m_reader.command("ARTICLE " + QByteArray::number(number), label);
        m_group = group;
        m_opening = m_reader.openings();
        m_last = number;
        if (reply.code == NntpCode::ArticleFollows || reply.code == NntpCode::NoSuchArticleNumber)
            sendAhead(number, high, label);
    }
    m_next = qint64(number) + 1;
    m_window = std::min(Count, m_window + 1);
    return reply;
}

void ArticleReadAhead::sendAhead(qint32 asked, qint32 high, const QString &label)
{
    const qint64 until = std::min<qint64>(qint64(asked) + m_window, high);
    QByteArrayList lines;
    for (qint64 number = m_last + 1; number <= until; ++number)
        lines.append("ARTICLE " + QByteArray::number(number));
    if (lines.isEmpty())
        return;
    m_reader.send(lines, label);
    m_last = until;
}

bool ArticleReadAhead::pending() const
{
    return m_last >= m_next && m_opening == m_reader.openings() && m_reader.isOpen();
}

std::optional<qint32> ArticleReadAhead::nextArrived()
{
    if (!pending())
        return std::nullopt;
    // Most articles are short: a look at their first bytes will do.
    for (const qsizetype limit : {qsizetype(8 * 1024), ArrivedLimit}) {
        const QByteArray bytes = m_reader.arrived(limit);
        const qsizetype statusEnd = bytes.indexOf('\n');
        if (statusEnd < 0)
            return std::nullopt;
        const int code = parseStatusLine(bytes.left(statusEnd + 1)).code;
        if (code == NntpCode::NoSuchArticleNumber
            || (code == NntpCode::ArticleFollows && blockEnd(QByteArrayView(bytes).sliced(statusEnd)) >= 0))
            return qint32(m_next);
        if (code != NntpCode::ArticleFollows || bytes.size() < limit)
            return std::nullopt;
    }
    return std::nullopt;
}

bool ArticleReadAhead::isNext(const QString &group, qint32 number) const
{
    return pending() && group == m_group && number == m_next;
}

void ArticleReadAhead::drop()
{
    // The connection goes with the answers: reading them to throw them
    // away would wait for articles nobody asked for, under the deadline of
    // a call that did not send them, and could make their faults (a stall,
    // an article too large) that call's error. A new connection costs a
    // greeting and GROUP, and with the window starting again it is needed
    // only where a caller breaks off a run of articles.
    if (pending()) {
        m_reader.close();
        m_window = 0;
    }
    m_last = m_next - 1;
}

void ArticleReadAhead::interrupt()
{
    drop();
    m_window = 0;
}
