// The streaming bare NNTP client: the articles that bench_bare_nntp copies,
// copied as fast as the news server takes them, which shows the server's
// own limit. On the reader connection it selects each source once and asks
// for its articles with pipelined ARTICLE commands, the numbers taken from
// LIST ACTIVE so that the next source's commands need not wait for the
// answer to its GROUP; on the transit
// connection (MODE STREAM) it stores each article with TAKETHIS as soon as
// it has arrived, under the Message-ID that the bridge derives, without
// waiting for the answers in between. Commands go out as far as the
// sockets take them and answers are read as they come; at most Window
// articles are between their ARTICLE and their 239. Any other answer than
// 239 to a TAKETHIS (or than 220 or 423 to an ARTICLE) ends the program.
//
//   bench_stream_nntp HOST PORT PAIRS
//
// PAIRS holds "target<TAB>source" lines, in the order of the pass.

#include "BareNntp.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int Window = 128;
constexpr int AnswerTimeoutMs = 60000;

// A non-blocking connection: commands wait in a buffer until the socket
// takes them, answers are taken from what has been read so far.
class StreamConnection
{
public:
    StreamConnection(const char *host, int port) : m_fd(connectTo(host, port))
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        expectStatus(awaitLine(), NntpCode::PostingAllowed);
    }
    ~StreamConnection() { ::close(m_fd); }
    StreamConnection(const StreamConnection &) = delete;
    StreamConnection &operator=(const StreamConnection &) = delete;

    int fd() const { return m_fd; }
    bool wantsWrite() const { return m_written < m_out.size(); }

    void queue(const QByteArray &bytes) { m_out += bytes; }

    void writeSome()
    {
        while (wantsWrite()) {
            const ssize_t n = ::write(m_fd, m_out.constData() + m_written, size_t(m_out.size() - m_written));
            if (n < 0 && errno == EAGAIN)
                return;
            if (n <= 0)
                die("write failed");
            m_written += n;
        }
        m_out.clear();
        m_written = 0;
    }

    void readSome()
    {
        if (m_start > 0 && m_start * 2 >= m_in.size()) {
            m_in.remove(0, m_start);
            m_start = 0;
        }
        char chunk[65536];
        acknowledgeAtOnce(m_fd);
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0)
            die("connection closed");
        m_in.append(chunk, n);
    }

    std::optional<QByteArray> takeLine()
    {
        const qsizetype end = m_in.indexOf("\r\n", m_start);
        if (end < 0)
            return std::nullopt;
        QByteArray line = m_in.mid(m_start, end - m_start);
        m_start = end + 2;
        return line;
    }

    // The data of a multi-line answer whose status line has been taken.
    std::optional<QByteArray> takeBlock()
    {
        if (QByteArrayView(m_in).sliced(m_start).startsWith(".\r\n")) {
            m_start += 3;
            return QByteArray();
        }
        const qsizetype end = m_in.indexOf("\r\n.\r\n", m_start);
        if (end < 0)
            return std::nullopt;
        QByteArray text = unstuffedBlock(QByteArrayView(m_in).sliced(m_start, end + 2 - m_start));
        m_start = end + 5;
        return text;
    }

    // For the commands before the copy, one at a time.
    QByteArray command(const QByteArray &line)
    {
        queue(line + "\r\n");
        while (wantsWrite()) {
            wait(POLLOUT);
            writeSome();
        }
        return awaitLine();
    }

    QByteArray awaitBlock() { return awaitWhole(&StreamConnection::takeBlock); }

private:
    QByteArray awaitLine() { return awaitWhole(&StreamConnection::takeLine); }

    // Reads until take() finds a whole line or block.
    QByteArray awaitWhole(std::optional<QByteArray> (StreamConnection::*take)())
    {
        for (;;) {
            if (std::optional<QByteArray> whole = (this->*take)())
                return *whole;
            wait(POLLIN);
            readSome();
        }
    }

    void wait(short events) const
    {
        pollfd one{m_fd, events, 0};
        if (::poll(&one, 1, AnswerTimeoutMs) <= 0)
            die("no answer");
    }

    int m_fd;
    QByteArray m_out;
    qsizetype m_written = 0;
    QByteArray m_in;
    qsizetype m_start = 0;
};

struct Range
{
    qint64 low = 1;
    qint64 high = 0;
};

// The article numbers of each group in a LIST ACTIVE answer.
QHash<QByteArray, Range> ranges(const QByteArray &active)
{
    QHash<QByteArray, Range> found;
    for (const QByteArray &line : active.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() >= 3)
            found.insert(fields[0], {fields[2].toLongLong(), fields[1].toLongLong()});
    }
    return found;
}

class StreamingCopy
{
public:
    StreamingCopy(StreamConnection &reader, StreamConnection &transit, QList<CopyPair> pairs,
                  QHash<QByteArray, Range> ranges)
        : m_reader(reader), m_transit(transit), m_pairs(std::move(pairs)), m_ranges(std::move(ranges))
    {
    }

    void run()
    {
        for (;;) {
            askMore();
            if (done())
                return;
            pollfd both[2] = {{m_reader.fd(), events(m_reader), 0}, {m_transit.fd(), events(m_transit), 0}};
            const int ready = ::poll(both, 2, AnswerTimeoutMs);
            if (ready == 0)
                die("no answer within a minute");
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                die("poll failed");
            }
            if (both[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                m_reader.readSome();
                takeArticles();
            }
            if (both[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                m_transit.readSome();
                takeStoredAnswers();
            }
            m_reader.writeSome();
            m_transit.writeSome();
        }
    }

private:
    struct Asked
    {
        QByteArray target;
        bool group; // GROUP, else ARTICLE
    };

    static short events(const StreamConnection &connection)
    {
        return short(POLLIN | (connection.wantsWrite() ? POLLOUT : 0));
    }

    bool done() const
    {
        return m_nextPair == m_pairs.size() && m_nextNumber > m_highNumber && m_asked.empty() && m_offered.empty();
    }

    // ARTICLE for the current source up to the window; the next source's
    // GROUP once all of its articles are asked for.
    void askMore()
    {
        while (m_inFlight < Window) {
            if (m_nextNumber <= m_highNumber) {
                m_reader.queue("ARTICLE " + QByteArray::number(m_nextNumber++) + "\r\n");
                m_asked.push_back({m_target, false});
                ++m_inFlight;
            } else if (m_nextPair < m_pairs.size()) {
                const CopyPair &pair = m_pairs[m_nextPair++];
                const auto range = m_ranges.constFind(pair.source);
                if (range == m_ranges.cend())
                    die("LIST ACTIVE does not name " + pair.source);
                m_reader.queue("GROUP " + pair.source + "\r\n");
                m_asked.push_back({pair.target, true});
                m_target = pair.target;
                m_nextNumber = range->low;
                m_highNumber = range->high;
            } else {
                return;
            }
        }
    }

    void takeArticles()
    {
        while (!m_asked.empty()) {
            if (!m_status) {
                m_status = m_reader.takeLine();
                if (!m_status)
                    return;
            }
            const Asked &asked = m_asked.front();
            if (asked.group) {
                expectStatus(*m_status, NntpCode::GroupSelected);
            } else if (statusCode(*m_status) == NntpCode::NoSuchArticleNumber) {
                --m_inFlight;
            } else {
                expectStatus(*m_status, NntpCode::ArticleFollows);
                const std::optional<QByteArray> text = m_reader.takeBlock();
                if (!text)
                    return;
                offer(asked.target, *text);
            }
            m_asked.pop_front();
            m_status.reset();
        }
    }

    void offer(const QByteArray &target, const QByteArray &article)
    {
        QByteArray id;
        const QByteArray text = prepared(article, target, id);
        m_transit.queue("TAKETHIS " + id + "\r\n" + dotStuffed(text));
        m_offered.push_back(id);
    }

    // Answers come in the order of the commands.
    void takeStoredAnswers()
    {
        while (std::optional<QByteArray> answer = m_transit.takeLine()) {
            if (m_offered.empty())
                die("answer to no TAKETHIS: " + *answer);
            const NntpReply reply = parseStatusLine(*answer);
            if (reply.code != NntpCode::TakethisAccepted || reply.words.split(' ').value(0) != m_offered.front())
                die("TAKETHIS " + m_offered.front() + ": " + *answer);
            m_offered.pop_front();
            --m_inFlight;
        }
    }

    StreamConnection &m_reader;
    StreamConnection &m_transit;
    const QList<CopyPair> m_pairs;
    const QHash<QByteArray, Range> m_ranges;
    qsizetype m_nextPair = 0;
    QByteArray m_target;
    qint64 m_nextNumber = 1;
    qint64 m_highNumber = 0;
    int m_inFlight = 0;
    std::deque<Asked> m_asked;
    std::optional<QByteArray> m_status;
    std::deque<QByteArray> m_offered;
};
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        die("usage: bench_stream_nntp HOST PORT PAIRS");
    QList<CopyPair> pairs = readPairs(argv[3]);
    StreamConnection reader(argv[1], std::atoi(argv[2]));
    expectStatus(reader.command("MODE READER"), NntpCode::PostingAllowed);
    StreamConnection transit(argv[1], std::atoi(argv[2]));
    expectStatus(transit.command("MODE STREAM"), NntpCode::StreamingOk);
    expectStatus(reader.command("LIST ACTIVE"), NntpCode::InformationFollows);
    StreamingCopy(reader, transit, std::move(pairs), ranges(reader.awaitBlock())).run();
    return 0;
}
