/*
 * Plays an NNTP server for tests: listener and sessions run in one thread, while the test's thread
 * prepares groups, articles, refusals and faults and reads back the commands. Each session splits
 * its input into lines, records every command under the server's mutex and answers it from the
 * shared group tables. Prepared refusals are tried first, then faults, then the regular commands.
 * Lines of an article being received bypass that path until the lone dot, which decides the answer
 * and whether the text is stored.
 */
#include "FakeNntpServer.h"

#include "ThreadHandOff.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// One client connection, living in the server's thread.
class FakeNntpSession : public QObject
{
public:
    // Runs while the newConnection handler holds the server's mutex, so nothing here may lock it.
    // The socket is the session's parent and takes the session with it.
    FakeNntpSession(FakeNntpServer &server, QTcpSocket *socket, int number)
        : QObject(socket), m_server(server), m_socket(socket), m_number(number)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { readLines(); });
        // Deletion has to be deferred: abort() can emit disconnected while the mutex is held, and
        // the session's destructor locks that same mutex.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        send("200 fake NNTP ready");
    }

    ~FakeNntpSession() override
    {
        QMutexLocker lock(&m_server.m_mutex);
        --m_server.m_open;
    }

private:
    void send(const QByteArray &line) { m_socket->write(line + "\r\n"); }

    // Handles whole lines only; a partial line stays in the socket until more data comes. Commands
    // sent in one go are answered in their order, and those behind a faulty one are neither read
    // nor recorded.
    void readLines()
    {
        // A faulty answer is the last thing this connection does.
        while (!m_faulty && m_socket->canReadLine()) {
            QByteArray line = m_socket->readLine();
            if (m_receiving) {
                receiveLine(line);
                continue;
            }
            line = line.trimmed();
            // Held until the answer is done, so the helpers below use the server's tables without
            // locking and must not call its public methods, which would lock again. A test that
            // sees a command in commands() therefore also finds its refusal or fault already used
            // up.
            QMutexLocker lock(&m_server.m_mutex);
            m_server.m_commands.append(QByteArray::number(m_number) + ' ' + line);
            answer(line);
        }
    }

    void receiveLine(const QByteArray &line)
    {
        // Compared before any unstuffing: a lone dot ends the article, while a text line sent as
        // "..Punkt" is kept as ".Punkt".
        if (line != ".\r\n") {
            m_article += line.startsWith('.') ? line.mid(1) : line;
            return;
        }
        m_receiving = false;
        QMutexLocker lock(&m_server.m_mutex);
        // POST carries no ID in its command, so it is taken from the article; IHAVE and TAKETHIS
        // have already given theirs.
        if (m_posting)
            m_articleId = header(m_article, "Message-ID");
        // Decided before the drop below, so an accepted article is stored even though the client
        // never sees the answer.
        const QByteArray answer = articleAnswer();
        if (std::exchange(m_server.m_dropAfterArticle, false)) {
            m_socket->abort();
        } else if (answer.startsWith("400 ")) {
            // A server that ends the session reads nothing more.
            send(answer);
            m_faulty = true;
            // Unlike abort(), this still sends the queued 400 line before closing.
            m_socket->disconnectFromHost();
        } else {
            send(answer);
        }
    }

    QByteArray articleAnswer()
    {
        const bool taking = m_command == "TAKETHIS";
        // A refusal prepared for TAKETHIS is used once; the article is not stored and its ID not
        // remembered, so a second try can succeed.
        if (!m_takeRefusal.isEmpty())
            return std::exchange(m_takeRefusal, {});
        // As INN does: the refused ID is remembered, and 439 gives no reason.
        if (m_server.m_articleRefusals > 0) {
            m_server.m_heldIds.insert(m_articleId, true);
            const QByteArray refusal = m_server.m_articleRefusal;
            --m_server.m_articleRefusals;
            return taking ? "439 " + m_articleId : refusal;
        }
        if (m_server.m_heldIds.contains(m_articleId))
            return taking ? "439 " + m_articleId : QByteArray(m_posting ? "441 435 Duplicate" : "437 Duplicate");
        storeLocked(m_article);
        if (taking)
            return "239 " + m_articleId;
        return m_posting ? "240 Article posted" : "235 Article transferred OK";
    }

    // Value of the first field of that name, whatever its case, looking no further than the blank
    // line after the head. Empty if the field is missing; continuation lines are not joined.
    static QByteArray header(const QByteArray &article, const QByteArray &name)
    {
        for (const QByteArray &line : article.split('\n')) {
            if (line.trimmed().isEmpty())
                break;
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return {};
    }

    void storeLocked(const QByteArray &article)
    {
        QByteArray group = header(article, "Newsgroups");
        // A group flagged "j" gets nothing itself; its articles go to "junk". That entry is
        // created on demand, but LIST ACTIVE shows it only if addGroup() named it.
        if (m_server.m_groups.value(group).flag == "j")
            group = "junk";
        m_server.m_heldIds.insert(header(article, "Message-ID"), true);
        FakeNntpServer::Group &stored = m_server.m_groups[group];
        stored.articles.insert(++stored.high, article);
    }

    bool loggedIn() const { return m_server.m_user.isEmpty() || m_loggedIn; }

    void answer(const QByteArray &line)
    {
        const QByteArray word = line.split(' ').value(0).toUpper();
        const QByteArray argument = line.mid(word.size()).trimmed();
        for (auto it = m_server.m_refusals.begin(); it != m_server.m_refusals.end(); ++it) {
            // Keys are case-sensitive prefixes of the line as sent, so "ARTICLE 6" also matches
            // "ARTICLE 60".
            if (line.startsWith(it.key())) {
                // The client sends the article right behind TAKETHIS, so the refusal waits until
                // the article is read; otherwise its lines would be taken for commands.
                if (word == "TAKETHIS")
                    startArticle(word, argument, it.value());
                else
                    send(it.value());
                m_server.m_refusals.erase(it);
                return;
            }
        }
        for (auto it = m_server.m_faults.begin(); it != m_server.m_faults.end(); ++it) {
            if (line.startsWith(it.key())) {
                act(it.value());
                // The fault ends this connection's work, so one marked always shows its effect on
                // the connections that follow.
                if (!it->always)
                    m_server.m_faults.erase(it);
                return;
            }
        }
        // Must come before the general MODE branch, which would make this a reader connection and
        // so disable IHAVE.
        if (line.toUpper() == "MODE STREAM") {
            send(m_server.m_streaming ? "203 Streaming permitted" : "500 What?");
        } else if (word == "MODE") {
            m_reader = true;
            send("200 reader mode");
        } else if (word == "AUTHINFO") {
            authinfo(argument);
        } else if (!loggedIn()) {
            send("480 Authentication required");
        } else if (line.startsWith("LIST ACTIVE")) {
            listActive(line.mid(11).trimmed());
        } else if (word == "GROUP") {
            selectGroup(argument);
        } else if (word == "HEAD") {
            head(argument);
        } else if (word == "STAT") {
            stat(argument.toInt());
        } else if (word == "ARTICLE") {
            // Only numbers are understood: toInt() makes 0 of a Message-ID.
            article(argument.toInt());
        } else if (word == "POST" || word == "IHAVE" || (word == "TAKETHIS" && m_server.m_streaming)) {
            startArticle(word, argument);
        } else {
            send("500 What?");
        }
    }

    void act(const FakeNntpServer::Fault &fault)
    {
        using Kind = FakeNntpServer::Fault::Kind;
        m_faulty = true;
        switch (fault.kind) {
        // Sends nothing and leaves the connection open, so only the client's own deadline ends its
        // wait.
        case Kind::Stall:
            break;
        case Kind::Trickle:
            trickle(fault.text, fault.intervalMs);
            break;
        // No line end ever follows the text, so a client reading up to the next CRLF never
        // finishes.
        case Kind::EndlessLine:
            m_socket->write(fault.text);
            flood(QByteArray(64 * 1024, 'x'));
            break;
        // Each line is well formed with 80 bytes, 64000 bytes per chunk, but the closing dot never
        // comes.
        case Kind::EndlessBlock:
            send(fault.text);
            flood(QByteArray(78, 'y').append("\r\n").repeated(800));
            break;
        case Kind::Drop:
            // Also discards answers still queued in the socket, so a command handled just before
            // may lose its answer too.
            m_socket->abort();
            break;
        }
    }

    // Sends one byte per interval and starts over at the end: three bytes go out as 0, 1, 2, 0 and
    // so on. The text must not be empty, since the position is taken modulo its size.
    void trickle(const QByteArray &text, int intervalMs)
    {
        auto *timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [this, text, at = qsizetype(0)]() mutable {
            m_socket->write(text.mid(at, 1));
            at = (at + 1) % text.size();
        });
        timer->start(intervalMs);
    }

    // Keeps the socket's queue filled with the chunk for as long as the client reads.
    void flood(const QByteArray &chunk)
    {
        const auto refill = [this, chunk] {
            // Tops the queue up to at least four chunks, 262144 bytes for chunks of 64 KiB. When
            // the client stops reading, bytesWritten stops too and the queue grows no further.
            while (m_socket->bytesToWrite() < 4 * chunk.size())
                m_socket->write(chunk);
        };
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, refill);
        refill();
    }

    static bool matches(const QByteArray &name, const QByteArray &pattern)
    {
        if (pattern.isEmpty())
            return true;
        if (name.size() != pattern.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i)
            if (pattern[i] != '?' && pattern[i] != name[i])
                return false;
        return true;
    }

    void listActive(const QByteArray &pattern)
    {
        send("215 list follows");
        for (const QByteArray &name : m_server.m_groupOrder) {
            const FakeNntpServer::Group &group = m_server.m_groups[name];
            // The high mark comes before the low one here, the reverse of the GROUP answer.
            if (matches(name, pattern))
                send(name + ' ' + QByteArray::number(group.high) + ' ' + QByteArray::number(group.low) + ' '
                     + group.flag);
        }
        send(".");
    }

    // The head of the article of that Message-ID, with an Xref field as
    // INN writes it.
    void head(const QByteArray &id)
    {
        // Current groups are searched first, then the removed ones, so an article from before
        // recreateGroup() is still found under its old number.
        for (const auto *groups : {&m_server.m_groups, &m_server.m_removedGroups}) {
            for (auto group = groups->cbegin(); group != groups->cend(); ++group) {
                for (auto it = group->articles.cbegin(); it != group->articles.cend(); ++it) {
                    if (header(it.value(), "Message-ID") != id)
                        continue;
                    send("221 0 " + id + " head");
                    send("Xref: fake " + group.key() + ':' + QByteArray::number(it.key()));
                    for (const QByteArray &line : it.value().split('\n')) {
                        if (line.trimmed().isEmpty())
                            break;
                        // Splitting at '\n' left the '\r' on the line, so this restores the CRLF.
                        m_socket->write(line + '\n');
                    }
                    send(".");
                    return;
                }
            }
        }
        send("430 No such article");
    }

    void stat(qint32 number)
    {
        // value() yields an empty text for an unselected group as for a missing number; both end
        // in 423.
        const QByteArray text = m_server.m_groups.value(m_group).articles.value(number);
        if (text.isEmpty())
            send("423 No such article number " + QByteArray::number(number));
        else
            send("223 " + QByteArray::number(number) + ' ' + header(text, "Message-ID"));
    }

    void authinfo(const QByteArray &argument)
    {
        if (argument.startsWith("USER ")) {
            // Kept for the PASS that follows, which succeeds only if both name and password fit.
            m_givenUser = argument.mid(5);
            send("381 Password required");
        } else if (argument.startsWith("PASS ") && m_givenUser == m_server.m_user
                   && argument.mid(5) == m_server.m_password) {
            m_loggedIn = true;
            send("281 Authentication accepted");
        } else {
            send("481 Authentication failed");
        }
    }

    void selectGroup(const QByteArray &name)
    {
        if (!m_server.m_groups.contains(name)) {
            send("411 No such group " + name);
            return;
        }
        // Set only for a known group; after a 411 the earlier selection stays.
        m_group = name;
        const FakeNntpServer::Group &group = m_server.m_groups[name];
        send("211 " + QByteArray::number(group.articles.size()) + ' ' + QByteArray::number(group.low) + ' '
             + QByteArray::number(group.high) + ' ' + name);
    }

    void article(qint32 number)
    {
        if (m_group.isEmpty()) {
            send("412 No newsgroup selected");
            return;
        }
        const FakeNntpServer::Group &group = m_server.m_groups[m_group];
        if (!group.articles.contains(number)) {
            send("423 No such article number " + QByteArray::number(number));
            return;
        }
        send("220 " + QByteArray::number(number) + " <x> article");
        QByteArray text = group.articles[number];
        for (QByteArray &line : text.split('\n')) {
            // Skips the empty piece behind the last '\n'. A blank line of the article still holds
            // its '\r' and is sent.
            if (line.isEmpty())
                continue;
            m_socket->write((line.startsWith('.') ? "." : "") + line + '\n');
        }
        send(".");
    }

    // takeRefusal: the answer to TAKETHIS after its article, instead of the usual one.
    void startArticle(const QByteArray &word, const QByteArray &id, const QByteArray &takeRefusal = {})
    {
        m_command = word;
        m_posting = word == "POST";
        if (word == "IHAVE" && m_reader) {
            send("480 IHAVE command disabled by administrator");
            return;
        }
        // IHAVE learns of a duplicate before sending the article; POST and TAKETHIS only after it,
        // from articleAnswer().
        if (word == "IHAVE" && m_server.m_heldIds.contains(id)) {
            send("435 Duplicate");
            return;
        }
        m_articleId = id;
        m_article.clear();
        m_receiving = true;
        m_takeRefusal = takeRefusal;
        // TAKETHIS gets no go-ahead, as its article is already on the way.
        if (word != "TAKETHIS")
            send(m_posting ? "340 Ok" : "335 Send it");
    }

    FakeNntpServer &m_server;
    QTcpSocket *m_socket;
    int m_number;
    bool m_reader = false;
    bool m_loggedIn = false;
    QByteArray m_givenUser;
    QByteArray m_group;
    bool m_receiving = false;
    bool m_faulty = false;
    bool m_posting = false;
    QByteArray m_command; // POST, IHAVE or TAKETHIS
    QByteArray m_takeRefusal;
    QByteArray m_articleId;
    QByteArray m_article;
};

// Returns only once the listener is set up, so the port can be read right after construction.
FakeNntpServer::FakeNntpServer()
{
    start();
    m_started.wait();
}

FakeNntpServer::~FakeNntpServer()
{
    quit();
    wait();
    takeHandOff(this);
}

void FakeNntpServer::run()
{
    // A function of its own so that listener, context and sessions are destroyed before the
    // hand-off is announced.
    serveUntilQuit();
    // QThread::wait joins this thread without ThreadSanitizer seeing it;
    // the sessions have closed by now.
    announceHandOff(this);
}

void FakeNntpServer::serveUntilQuit()
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    m_port = listener.serverPort();
    // Lives in the server's thread, unlike the QThread object itself, so handlers bound to it run
    // there. Declared after the listener, it goes first and takes the remaining sockets with it.
    QObject context;
    m_context = &context;
    QObject::connect(&listener, &QTcpServer::newConnection, &context, [this, &listener] {
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            socket->setParent(m_context);
            QMutexLocker lock(&m_mutex);
            ++m_open;
            // Numbers start at 1 and lead each recorded command, as in "1 ARTICLE 6".
            new FakeNntpSession(*this, socket, ++m_connections);
        }
    });
    m_started.count_down();
    exec();
    m_context = nullptr;
}

void FakeNntpServer::addGroup(const QByteArray &name, qint32 low)
{
    QMutexLocker lock(&m_mutex);
    m_groupOrder.append(name);
    m_groups[name].low = low;
    // An empty group has its high mark one below the low one, so with low 1 the first article gets
    // number 1.
    m_groups[name].high = low - 1;
}

void FakeNntpServer::addArticle(const QByteArray &group, const QByteArray &text)
{
    QMutexLocker lock(&m_mutex);
    Group &stored = m_groups[group];
    stored.articles.insert(++stored.high, text);
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            break;
        // Remembers the ID as held, so offering the same article later is answered as a duplicate.
        if (line.toLower().startsWith("message-id:"))
            m_heldIds.insert(line.mid(11).trimmed(), true);
    }
}

void FakeNntpServer::removeArticle(const QByteArray &group, qint32 number)
{
    QMutexLocker lock(&m_mutex);
    // The high mark and the held ID stay: without article 6 of 12, GROUP reports 11 articles from
    // 1 to 12.
    m_groups[group].articles.remove(number);
}

void FakeNntpServer::setFlag(const QByteArray &group, const QByteArray &flag)
{
    QMutexLocker lock(&m_mutex);
    m_groups[group].flag = flag;
}

void FakeNntpServer::recreateGroup(const QByteArray &name)
{
    QMutexLocker lock(&m_mutex);
    // Several generations would need several keys; one is enough here.
    m_removedGroups[name] = std::exchange(m_groups[name], Group{});
}

FakeNntpServer::Group FakeNntpServer::group(const QByteArray &name) const
{
    QMutexLocker lock(&m_mutex);
    return m_groups.value(name);
}

void FakeNntpServer::requireLogin(const QByteArray &user, const QByteArray &password)
{
    QMutexLocker lock(&m_mutex);
    m_user = user;
    m_password = password;
}

void FakeNntpServer::refuseNext(const QByteArray &word, const QByteArray &statusLine)
{
    QMutexLocker lock(&m_mutex);
    m_refusals.insert(word, statusLine);
}

void FakeNntpServer::faultNext(const QByteArray &word, const Fault &fault)
{
    QMutexLocker lock(&m_mutex);
    m_faults.insert(word, fault);
}

void FakeNntpServer::offerStreaming()
{
    QMutexLocker lock(&m_mutex);
    m_streaming = true;
}

void FakeNntpServer::refuseNextArticle(const QByteArray &statusLine, int count)
{
    QMutexLocker lock(&m_mutex);
    m_articleRefusal = statusLine;
    // Counts whole articles received, over all connections; each one refused lowers it by one.
    m_articleRefusals = count;
}

void FakeNntpServer::dropAfterNextArticle()
{
    QMutexLocker lock(&m_mutex);
    m_dropAfterArticle = true;
}

void FakeNntpServer::cutConnections()
{
    // Sockets may only be touched in their own thread, so the caller waits while the aborts run
    // there. It must not hold m_mutex, for which that thread may be waiting. Sessions are deleted
    // later, so connectionsOpen() may still count them on return.
    QMetaObject::invokeMethod(m_context, handedOff([this] {
                                  for (QTcpSocket *socket : m_context->findChildren<QTcpSocket *>())
                                      socket->abort();
                              }),
                              Qt::BlockingQueuedConnection);
}

QByteArrayList FakeNntpServer::commands() const
{
    QMutexLocker lock(&m_mutex);
    // A list of its own, never one shared with the server's thread: Qt's
    // implicit sharing reads its count unordered, so that the server
    // could grow the array in place while this thread still copies it.
    return QByteArrayList(m_commands.cbegin(), m_commands.cend());
}

int FakeNntpServer::connectionsAccepted() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

int FakeNntpServer::connectionsOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_open;
}

bool FakeNntpServer::waitForCommand(const QByteArray &line, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Looks through all commands since the start, so one received before the call counts too.
        // The match is by prefix: "ARTICLE 1" is also met by "ARTICLE 12".
        for (const QByteArray &command : commands())
            if (command.mid(command.indexOf(' ') + 1).startsWith(line))
                return true;
        QThread::msleep(10);
    }
    return false;
}
