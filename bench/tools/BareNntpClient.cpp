// The bare NNTP client: the commands that trovale and tessaro-nntp send to
// the news server for a copy, made directly, with nothing around them. It
// keeps a reader connection (MODE READER) for LIST ACTIVE, GROUP and
// ARTICLE and a transit connection for IHAVE, as the bridge does; per
// target/source pair it selects the source three times (open, lowest,
// highest number), then loads each article and stores it in the target
// under a Message-ID derived from target and old ID, with Newsgroups set
// to the target and Xref left out. Timing it beside trovale with the
// bridge shows the cost of both programs and the bus between them.
//
//   bench_bare_nntp HOST PORT PAIRS
//
// PAIRS holds "target<TAB>source" lines, in the order of the pass.

#include "BareNntp.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>

#include <unistd.h>

namespace {
// A blocking connection that reads each answer before the next command.
class Connection
{
public:
    Connection(const char *host, int port) : m_fd(connectTo(host, port))
    {
        m_quickAck = std::getenv("BENCH_QUICKACK") != nullptr;
        expectStatus(readLine(), NntpCode::PostingAllowed);
    }
    ~Connection() { ::close(m_fd); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QByteArray command(const QByteArray &line)
    {
        send(line + "\r\n");
        return readLine();
    }

    void send(const QByteArray &bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                die("write failed");
            done += n;
        }
    }

    QByteArray readLine()
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n", m_start);
            if (end >= 0) {
                QByteArray line = m_buffer.mid(m_start, end - m_start);
                m_start = end + 2;
                return line;
            }
            fill();
        }
    }

    // A multi-line answer's data, lines with CR LF, dots undone.
    QByteArray readBlock()
    {
        for (;;) {
            if (QByteArrayView(m_buffer).sliced(m_start).startsWith(".\r\n")) {
                m_start += 3;
                return {};
            }
            const qsizetype end = m_buffer.indexOf("\r\n.\r\n", m_start);
            if (end >= 0) {
                const QByteArray text = unstuffedBlock(QByteArrayView(m_buffer).sliced(m_start, end + 2 - m_start));
                m_start = end + 5;
                return text;
            }
            fill();
        }
    }

private:
    void fill()
    {
        if (m_start > 0) {
            m_buffer.remove(0, m_start);
            m_start = 0;
        }
        char chunk[65536];
        if (m_quickAck)
            acknowledgeAtOnce(m_fd);
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0)
            die("connection closed");
        m_buffer.append(chunk, n);
    }

    int m_fd = -1;
    bool m_quickAck = false;
    QByteArray m_buffer;
    qsizetype m_start = 0;
};

void copyPair(Connection &reader, Connection &transit, const QByteArray &target, const QByteArray &source)
{
    QByteArray status;
    for (int i = 0; i < 3; ++i)
        status = reader.command("GROUP " + source);
    expectStatus(status, NntpCode::GroupSelected);
    const QList<QByteArray> fields = status.split(' ');
    const qint64 low = fields.value(2).toLongLong();
    const qint64 high = fields.value(3).toLongLong();
    for (qint64 number = low; number <= high; ++number) {
        const QByteArray answer = reader.command("ARTICLE " + QByteArray::number(number));
        if (statusCode(answer) == NntpCode::NoSuchArticleNumber)
            continue;
        expectStatus(answer, NntpCode::ArticleFollows);
        QByteArray id;
        const QByteArray text = prepared(reader.readBlock(), target, id);
        const QByteArray offer = transit.command("IHAVE " + id);
        if (statusCode(offer) == NntpCode::TransferNotWanted)
            continue;
        expectStatus(offer, NntpCode::TransferWanted);
        transit.send(dotStuffed(text));
        const QByteArray stored = transit.readLine();
        if (statusCode(stored) != NntpCode::TransferOk && statusCode(stored) != NntpCode::TransferRejected)
            die("IHAVE " + id + ": " + stored);
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        die("usage: bench_bare_nntp HOST PORT PAIRS");
    const QList<CopyPair> pairs = readPairs(argv[3]);
    Connection reader(argv[1], std::atoi(argv[2]));
    expectStatus(reader.command("MODE READER"), NntpCode::PostingAllowed);
    Connection transit(argv[1], std::atoi(argv[2]));
    expectStatus(reader.command("LIST ACTIVE"), NntpCode::InformationFollows);
    reader.readBlock();
    for (const CopyPair &pair : pairs)
        copyPair(reader, transit, pair.target, pair.source);
    return 0;
}
