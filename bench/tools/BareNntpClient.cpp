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

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
[[noreturn]] void die(const QByteArray &text)
{
    std::fprintf(stderr, "bench_bare_nntp: %s\n", text.constData());
    std::exit(1);
}

class Connection
{
public:
    Connection(const char *host, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        if (m_fd < 0 || ::inet_pton(AF_INET, host, &address.sin_addr) != 1
            || ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            die("cannot connect");
        expect(readLine(), 200);
    }
    ~Connection() { ::close(m_fd); }

    QByteArray command(const QByteArray &line)
    {
        send(line + "\r\n");
        return readLine();
    }

    static void expect(const QByteArray &status, int code)
    {
        if (status.left(3).toInt() != code)
            die("unexpected answer: " + status);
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
        QByteArray text;
        for (;;) {
            const QByteArray line = readLine();
            if (line == ".")
                return text;
            text += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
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
        if (std::getenv("BENCH_QUICKACK")) {
            const int on = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        }
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0)
            die("connection closed");
        m_buffer.append(chunk, n);
    }

    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_start = 0;
};

// Newsgroups becomes the target, Xref goes, the Message-ID is derived from
// target and old ID and the old one kept beside it.
QByteArray prepared(const QByteArray &article, const QByteArray &target, QByteArray &id)
{
    const qsizetype headEnd = article.indexOf("\r\n\r\n");
    QByteArray head;
    for (const QByteArray &line : article.left(headEnd).split('\n')) {
        const QByteArray field = line.left(line.indexOf(':')).toLower();
        if (field == "xref")
            continue;
        if (field == "newsgroups") {
            head += "Newsgroups: " + target + "\r\n";
        } else if (field == "message-id") {
            const QByteArray old = line.mid(11).trimmed();
            id = '<' + QCryptographicHash::hash(target + '\n' + old, QCryptographicHash::Sha256).toHex().left(40)
                 + "@tessaro-nntp.invalid>";
            head += "Message-ID: " + id + "\r\nX-Original-Message-ID: " + old + "\r\n";
        } else {
            head += line + '\n';
        }
    }
    return head + article.mid(headEnd + 2);
}

QByteArray dotStuffed(const QByteArray &article)
{
    QByteArray wire;
    wire.reserve(article.size() + 8);
    qsizetype start = 0;
    while (start < article.size()) {
        const qsizetype end = article.indexOf("\r\n", start);
        const qsizetype next = end < 0 ? article.size() : end + 2;
        if (article[start] == '.')
            wire += '.';
        wire.append(article.constData() + start, next - start);
        start = next;
    }
    return wire + ".\r\n";
}

void copyPair(Connection &reader, Connection &transit, const QByteArray &target, const QByteArray &source)
{
    QByteArray status;
    for (int i = 0; i < 3; ++i)
        status = reader.command("GROUP " + source);
    Connection::expect(status, 211);
    const QList<QByteArray> fields = status.split(' ');
    const qint64 low = fields.value(2).toLongLong();
    const qint64 high = fields.value(3).toLongLong();
    for (qint64 number = low; number <= high; ++number) {
        const QByteArray answer = reader.command("ARTICLE " + QByteArray::number(number));
        if (answer.startsWith("423"))
            continue;
        Connection::expect(answer, 220);
        QByteArray id;
        const QByteArray text = prepared(reader.readBlock(), target, id);
        const QByteArray offer = transit.command("IHAVE " + id);
        if (offer.startsWith("435"))
            continue;
        Connection::expect(offer, 335);
        transit.send(dotStuffed(text));
        const QByteArray stored = transit.readLine();
        if (!stored.startsWith("235") && !stored.startsWith("437"))
            die("IHAVE " + id + ": " + stored);
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        die("usage: bench_bare_nntp HOST PORT PAIRS");
    QFile file(QFile::decodeName(argv[3]));
    if (!file.open(QIODevice::ReadOnly))
        die("cannot read the pairs");
    const QList<QByteArray> pairs = file.readAll().split('\n');

    Connection reader(argv[1], std::atoi(argv[2]));
    Connection::expect(reader.command("MODE READER"), 200);
    Connection transit(argv[1], std::atoi(argv[2]));
    Connection::expect(reader.command("LIST ACTIVE"), 215);
    reader.readBlock();
    for (const QByteArray &pair : pairs) {
        const QList<QByteArray> fields = pair.split('\t');
        if (fields.size() == 2)
            copyPair(reader, transit, fields[0], fields[1]);
    }
    return 0;
}
