#pragma once

#include "NntpConnection.h"

#include <QString>

#include <optional>

// ARTICLE of the next numbers of the selected group, sent on the reader
// connection before they are asked for (pipelining): while the caller
// handles one article, the server already works on the next ones, and
// their answers wait in the socket. A number's answer is read only by the
// call that asks for it, within that call's deadline.
//
// The window of numbers sent ahead grows by one with each article asked
// (up to Count, never beyond the group's high water mark) and starts again
// from none after any other command than GROUP: a caller that mixes other
// commands with its articles (a lookup after each duplicate, POST for
// each copy) would otherwise have every answer sent ahead thrown away.
class ArticleReadAhead
{
public:
    static constexpr int Count = 16;
    // Answers longer than this are not looked at before they are asked for.
    static constexpr qsizetype ArrivedLimit = 64 * 1024;

    explicit ArticleReadAhead(NntpConnection &reader) : m_reader(reader) {}

    // The status of the answer to ARTICLE number, the group selected on
    // the open reader connection with high as its last high water mark;
    // a 220 is followed by the article's block. Raises what
    // NntpConnection::command() raises.
    NntpReply ask(const QString &group, qint32 number, qint32 high, const QString &label);

    // Whether the next answer on the connection is the one for this article.
    bool isNext(const QString &group, qint32 number) const;
    // The next article asked for ahead, when its whole answer (220 with
    // its block, or 423) has come, so that ask() takes it without waiting.
    std::optional<qint32> nextArrived();
    // Before GROUP, or an article other than the next one: answers on their
    // way would be taken for the next command's, so they go.
    void drop();
    // Before any other command: drop(), and nothing more is sent ahead
    // until the caller asks for articles one after another again.
    void interrupt();

private:
    bool pending() const;
    void sendAhead(qint32 asked, qint32 high, const QString &label);

    NntpConnection &m_reader;
    QString m_group;
    int m_opening = 0; // the connection's opening the commands went on
    qint64 m_next = 0; // the number whose answer comes next
    qint64 m_last = -1; // the last number sent; below m_next when none waits
    int m_window = 0;
};
