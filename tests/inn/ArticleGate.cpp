/*
 * Listens on a loopback port and runs one relay thread for each accepted connection. A relay hands
 * INN's bytes straight to the client, but collects the client's bytes and sends on only what
 * passable() allows. The counters and the open and holding flags are shared by the relays under
 * m_mutex, so the limit counts articles over all connections together.
 */
#include "ArticleGate.h"

#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How often the relay threads look whether the gate is being destroyed.
constexpr int StopCheckMs = 50;

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error; SIGPIPE would by default end the whole test process.
        const ssize_t written = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

ArticleGate::ArticleGate(quint16 innPort, const QByteArray &group, int passing)
    : m_innPort(innPort)
    , m_newsgroupsLine("Newsgroups: " + group)
    , m_passing(passing)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port, which getsockname() reads back. If a step fails,
    // port() stays 0 and no thread starts.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptConnections(); });
}

ArticleGate::~ArticleGate()
{
    // The order matters: only the acceptor adds to m_relays, so it must have ended before the
    // vector is walked, and it polls m_listener, which is therefore closed last.
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread &relay : m_relays)
        relay.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool ArticleGate::waitUntilHolding(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The predicate makes this return at once if an article was held back before the call.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_holding; });
}

void ArticleGate::open()
{
    const std::lock_guard lock(m_mutex);
    m_open = true;
}

int ArticleGate::linesBeginningWith(const QByteArray &word)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_firstWords.find(word);
    return found == m_firstWords.end() ? 0 : found->second;
}

void ArticleGate::acceptConnections()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, StopCheckMs) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            m_relays.emplace_back([this, client] { relay(client); });
    }
}

void ArticleGate::relay(int client)
{
    const int inn = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(m_innPort);
    bool alive = inn >= 0 && ::connect(inn, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    QByteArray pending; // from the client, not yet passed on
    char buffer[65536];
    while (alive && !m_stopping) {
        pollfd waiting[2] = {{client, POLLIN, 0}, {inn, POLLIN, 0}};
        if (::poll(waiting, 2, StopCheckMs) < 0 && errno != EINTR)
            break;
        if (waiting[1].revents) {
            // An ended or broken connection also sets revents; recv() then gives 0 or -1, which
            // ends the relay.
            const ssize_t got = ::recv(inn, buffer, sizeof buffer, 0);
            alive = got > 0 && writeAll(client, buffer, got);
        }
        if (alive && waiting[0].revents) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            alive = got > 0;
            if (alive)
                pending.append(buffer, got);
        }
        // Asked in every round, even without new bytes: after open() no more input may come, and
        // the held lines then go on at the next poll timeout, within about 50 ms.
        const qsizetype passing = passable(pending);
        if (alive && passing > 0) {
            alive = writeAll(inn, pending.constData(), passing);
            pending.remove(0, passing);
        }
    }
    ::close(client);
    if (inn >= 0)
        ::close(inn);
}

qsizetype ArticleGate::passable(const QByteArray &pending)
{
    qsizetype end = 0;
    for (qsizetype lineBreak = pending.indexOf('\n'); lineBreak >= 0; lineBreak = pending.indexOf('\n', end)) {
        const QByteArray line = pending.sliced(end, lineBreak + 1 - end).trimmed();
        if (line == m_newsgroupsLine) {
            const std::lock_guard lock(m_mutex);
            // With m_passing 1, the first matching line raises m_passed to 1 and goes on; the
            // second finds 1 >= 1 and stays, with end just before it. Header lines above it have
            // already been let through.
            if (!m_open && m_passed >= m_passing) {
                m_holding = true;
                m_changed.notify_all();
                break;
            }
            ++m_passed;
        }
        // Reached only by lines that pass, so a held line is counted once, when it is let go. A
        // command without an argument has no blank and is not counted.
        if (line.contains(' ')) {
            const std::lock_guard lock(m_mutex);
            ++m_firstWords[line.left(line.indexOf(' '))];
        }
        // An unfinished last line stays behind this mark until its line break arrives.
        end = lineBreak + 1;
    }
    return end;
}
