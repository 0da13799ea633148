/*
 * Runs an NNTP connection against an in-process fake server and checks both what the caller gets
 * and what went over the wire. A test takes its settings from the shared fixture, opens a
 * connection, then either calls command() for one exchange or send() followed by readReply() and
 * readBlock() in the order of the commands. Wrong answers and faults are planted on the fake
 * before the call that is to meet them. The fake records each command behind the number of the
 * connection it came on, so the expected lists also show reconnects. Parameterised suites run one
 * test body over tables of answers and blocks.
 */
#include "NntpConnection.h"

#include "AppError.h"
#include "FakeNntpServer.h"
#include "ReadLimits.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {
// The error text of whatever the call raises, of either kind.
QString errorOf(const std::function<void()> &call)
{
    // A call that raises nothing gives a null string, so a test looking for a piece of error text
    // fails on it. An exception of another kind passes through to GoogleTest, which fails the
    // test.
    try {
        call();
    } catch (const AppError &error) {
        return error.text();
    } catch (const ConnectionLost &lost) {
        return lost.text();
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so every test has its own server and its
// connection numbers start again at 1.
class Connection : public ::testing::Test
{
protected:
    NntpSettings settings(const char *user, const char *password) const
    {
        // Fields not set here, such as the call timeout, keep the defaults of NntpSettings; a test
        // that needs another value changes its own copy.
        NntpSettings s;
        s.port = server.port();
        s.user = QString::fromUtf8(user);
        s.password = QString::fromUtf8(password);
        return s;
    }

    // A member of the fixture, so it outlives the connections, which are locals of the test
    // bodies.
    FakeNntpServer server;
};

TEST_F(Connection, LogsInWhenAskedAndSendsTheCommandAgain)
{
    server.addGroup("de.test");
    server.requireLogin("trovale", "geheim");
    const NntpSettings s = settings("trovale", "geheim");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.open();

    const NntpReply reply = connection.command("GROUP de.test", QStringLiteral("GROUP de.test"));

    EXPECT_EQ(reply.code, 211);
    // GROUP appears twice: the first is answered with a demand to log in, the second follows the
    // accepted password. The caller sees only the last answer, 211.
    EXPECT_EQ(server.commands(), (QByteArrayList{"1 MODE READER", "1 GROUP de.test", "1 AUTHINFO USER trovale",
                                                 "1 AUTHINFO PASS geheim", "1 GROUP de.test"}));
}

// Answers to commands sent together come in their order; what the
// connection takes in ahead of its reader stays within its buffer, also
// past a line longer than that buffer.
TEST_F(Connection, AnswersToCommandsSentTogetherComeInOrderThroughABoundedBuffer)
{
    server.addGroup("de.test");
    QByteArrayList texts;
    // GROUP goes first because the article numbers that follow have a meaning only within a
    // selected group.
    QByteArrayList lines{"GROUP de.test"};
    for (int n = 1; n <= 6; ++n) {
        // Articles 1, 2, 4, 5 and 6 have 2000 lines of 998 characters plus CR LF, 2,000,000 bytes
        // each. Article 3 is a single line of 1,048,576 characters, for the case of a line that
        // does not fit the buffer.
        const QByteArray body = n == 3 ? QByteArray(1 << 20, 'z') + "\r\n" : (QByteArray(998, 'x') + "\r\n").repeated(2000);
        texts.append("Subject: " + QByteArray::number(n) + "\r\n\r\n" + body);
        server.addArticle("de.test", texts.last());
        // Relies on the fake numbering the articles of a group from 1 in the order they were
        // added.
        lines.append("ARTICLE " + QByteArray::number(n));
    }
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.open();
    const QString label = QStringLiteral("ARTICLE");

    // All seven commands go out before the first answer is read. They share one label, which names
    // the command in error texts.
    connection.send(lines, label);

    // The first answer belongs to GROUP and has no block; each of the six after it is a status
    // line with a block.
    EXPECT_EQ(connection.readReply(label).code, 211);
    for (const QByteArray &text : std::as_const(texts)) {
        EXPECT_EQ(connection.readReply(label).code, 220);
        // The block must be taken before the next readReply(), or its first line would be read as
        // a status line.
        EXPECT_EQ(connection.readBlock(label, ReadLimits::Article), text);
        // Checked after each article, while later ones may already be arriving, as that is when an
        // unbounded reader would pile them up.
        EXPECT_LE(connection.bytesHeld(), ReadLimits::SocketBuffer);
    }
    QByteArrayList received;
    for (const QByteArray &line : std::as_const(lines))
        received.append("1 " + line);
    EXPECT_EQ(server.commands(), QByteArrayList{"1 MODE READER"} + received);
}

// A transit connection opens with MODE STREAM in place of MODE READER, and IHAVE works even though
// this server was not told to offer streaming.
TEST_F(Connection, TransitConnectionSendsNoModeReader)
{
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Transit);
    connection.open();
    EXPECT_EQ(connection.command("IHAVE <1@x>", QStringLiteral("IHAVE <1@x>")).code, 335);
    EXPECT_EQ(server.commands(), (QByteArrayList{"1 MODE STREAM", "1 IHAVE <1@x>"}));
}

// Only a 203 turns streaming on. The 200 row shows that a friendly code is not enough, and the
// refusals show that opening goes on without streaming instead of failing.
struct StreamingOffer
{
    const char *name;
    const char *answer; // to MODE STREAM; nullptr: the fake's 203
    bool streams;
};

// GoogleTest prints parameters through this operator; without it, it would dump the bytes of the
// struct, pointers included.
std::ostream &operator<<(std::ostream &os, const StreamingOffer &c)
{
    return os << c.name;
}

class TransitStreaming : public Connection, public ::testing::WithParamInterface<StreamingOffer>
{
};

// Each opening asks anew: the server may have been restarted with other
// settings. A reader connection never asks.
TEST_P(TransitStreaming, IsAskedForOnEveryOpeningOfATransitConnection)
{
    server.offerStreaming();
    const NntpSettings s = settings("", "");
    NntpConnection reader(s, NntpConnection::Role::Reader);
    reader.open();
    EXPECT_FALSE(reader.streams());
    NntpConnection transit(s, NntpConnection::Role::Transit);
    for (int opening = 0; opening < 2; ++opening) {
        // Planted anew before each open(), since MODE STREAM is sent during the opening and each
        // opening takes one answer.
        if (GetParam().answer)
            server.refuseNext("MODE STREAM", GetParam().answer);
        transit.open();
        EXPECT_EQ(transit.streams(), GetParam().streams);
        EXPECT_EQ(transit.command("IHAVE <1@x>", QStringLiteral("IHAVE <1@x>")).code, 335);
        // Closing makes the next open() a new connection, which the fake counts as number 3.
        transit.close();
    }
    // Connection 1 is the reader, 2 and 3 are the two openings of the transit connection. The list
    // is the same for every row, as the answer changes streams() but not what is sent.
    EXPECT_EQ(server.commands(), (QByteArrayList{"1 MODE READER", "2 MODE STREAM", "2 IHAVE <1@x>", "3 MODE STREAM",
                                                 "3 IHAVE <1@x>"}));
}

// The row names become part of the test names, so they may hold only letters, digits and
// underscores and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Answers, TransitStreaming,
                         ::testing::Values(StreamingOffer{"offered", nullptr, true},
                                           StreamingOffer{"unknownCommand", "500 What?", false},
                                           StreamingOffer{"unknownMode", "501 Unknown MODE variant", false},
                                           StreamingOffer{"otherAnswer", "200 Hm", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Connection, NoServerIsALostConnection)
{
    NntpSettings s = settings("", "");
    s.port = 1; // nothing listens there
    NntpConnection connection(s, NntpConnection::Role::Reader);
    EXPECT_THROW(connection.open(), ConnectionLost);
    EXPECT_FALSE(connection.isOpen());
}

TEST_F(Connection, CutConnectionIsLost)
{
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.open();
    server.cutConnections();
    // The loss shows at the next command, which reports it to the caller instead of quietly
    // connecting again.
    EXPECT_THROW(connection.command("LIST ACTIVE", QStringLiteral("LIST ACTIVE")), ConnectionLost);
}

TEST_F(Connection, ServerEndingTheSessionIsLostWithItsWords)
{
    // MODE READER is sent by open() itself, so the 400 has to be planted before it and the error
    // comes out of open().
    server.refuseNext("MODE READER", "400 load at 17.81, try later");
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    try {
        connection.open();
        FAIL() << "opened";
    } catch (const ConnectionLost &lost) {
        // Only the end of the text is compared: the server's own words, then the advice that goes
        // with an answer about load.
        EXPECT_TRUE(lost.text().endsWith(QStringLiteral("beendet die Verbindung bei MODE READER: 400 load at 17.81, "
                                                         "try later. Der Server ist zu beschäftigt; INN: "
                                                         "nnrpdloadlimit in inn.conf erhöhen oder 0 setzen.")))
            << qPrintable(lost.text());
    }
}
} // namespace

namespace {
// A login that fails: how the server answers AUTHINFO PASS (empty: as it
// does for a wrong password), with which settings, and the error the
// caller gets; the password never shows, not even when the server echoes it.
struct FailedLogin
{
    const char *name;
    // Empty means that no login is configured; the demand for one then ends the command.
    const char *user;
    QByteArray passAnswer;
    // A part of the message, looked for with contains().
    const char *error;
};

std::ostream &operator<<(std::ostream &os, const FailedLogin &c)
{
    return os << c.name;
}

class FailingLogin : public Connection, public ::testing::WithParamInterface<FailedLogin>
{
};

TEST_P(FailingLogin, IsAnErrorWithoutThePassword)
{
    server.requireLogin("trovale", "geheim");
    if (!GetParam().passAnswer.isEmpty())
        server.refuseNext("AUTHINFO PASS", GetParam().passAnswer);
    // The server expects another password, so AUTHINFO PASS fails even without a planted answer.
    // The same word is then searched for in the error.
    const NntpSettings s = settings(GetParam().user, "falsch");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    // Opening succeeds in every row, because the login is tried only when a command is answered
    // with a demand for it.
    connection.open();

    const QString error = errorOf([&] { connection.command("LIST ACTIVE", QStringLiteral("LIST ACTIVE")); });

    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().error))) << qPrintable(error);
    EXPECT_FALSE(error.contains(QStringLiteral("falsch"))) << qPrintable(error);
}

// In the two echoing rows only the password is replaced: "what is falsch?" becomes "what is ***?",
// and the rest of the server's line stays readable for diagnosis.
INSTANTIATE_TEST_SUITE_P(
    Answers, FailingLogin,
    ::testing::Values(
        FailedLogin{"wrongPassword", "trovale", {},
                    "Der Newsserver lehnt AUTHINFO PASS ab: 481 Authentication failed. "
                    "Benutzer und Passwort in der Konfiguration der Brücke prüfen."},
        FailedLogin{"noUser", "", {}, "verlangt eine Anmeldung (480); tragen Sie user und password-file"},
        FailedLogin{"sessionEndEchoingIt", "trovale", "400 no AUTHINFO PASS falsch here",
                    "beendet die Verbindung bei AUTHINFO PASS: 400 no AUTHINFO PASS *** here"},
        FailedLogin{"lineWithoutCodeEchoingIt", "trovale", "what is falsch?",
                    "Unverständliche Antwort des Newsservers auf AUTHINFO PASS: what is ***?"}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace

namespace {
// A broken server cannot hold a call past its deadline, nor make the
// connection hold more than a bounded line.
struct BrokenAnswer
{
    const char *name;
    FakeNntpServer::Fault fault;
    const char *error;
};

std::ostream &operator<<(std::ostream &os, const BrokenAnswer &c)
{
    return os << c.name;
}

class BrokenServer : public Connection, public ::testing::WithParamInterface<BrokenAnswer>
{
};

TEST_P(BrokenServer, EndsTheCommandWithAnErrorAndClosesTheConnection)
{
    NntpSettings s = settings("", "");
    // The expected text of the stall row quotes this value in seconds: 1000 gives "1 s".
    s.callTimeoutMs = 1000;
    NntpConnection connection(s, NntpConnection::Role::Reader);
    // The time runs from here, so opening the connection uses up part of it.
    connection.setDeadline(QDeadlineTimer(s.callTimeoutMs));
    connection.open();
    // Planted after open() and matched by the start of the command, so it meets LIST ACTIVE.
    server.faultNext("LIST", GetParam().fault);

    const QString error = errorOf([&] { connection.command("LIST ACTIVE", QStringLiteral("LIST ACTIVE")); });

    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().error))) << qPrintable(error);
    // After a broken answer the rest could still arrive and be taken for the answer to the next
    // command, so the connection must not be used again.
    EXPECT_FALSE(connection.isOpen());
}

using Kind = FakeNntpServer::Fault::Kind;
// The trickle row shows that the deadline covers the whole call: bytes that keep coming do not
// extend it. The endless line ends by its length, at 65536 bytes.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenServer,
    ::testing::Values(
        BrokenAnswer{"stall", {Kind::Stall, {}}, "hat bei LIST ACTIVE nicht rechtzeitig geantwortet (Frist je Aufruf: 1 s"},
        BrokenAnswer{"trickle", {Kind::Trickle, "215 list follows\r\n", 100}, "hat bei LIST ACTIVE nicht rechtzeitig"},
        BrokenAnswer{"endlessLine", {Kind::EndlessLine, "215 "}, "schickt bei LIST ACTIVE eine Zeile von mehr als 65536 Bytes"},
        BrokenAnswer{"drop", {Kind::Drop, {}}, "bei LIST ACTIVE verloren"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Connection, EndlessBlockIsTooLargeAndCounted)
{
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    // The deadline ends the count of what comes after the limit.
    connection.setDeadline(QDeadlineTimer(3000));
    connection.open();
    server.faultNext("LIST", {FakeNntpServer::Fault::Kind::EndlessBlock, "215 list follows"});
    ASSERT_EQ(connection.command("LIST ACTIVE", QStringLiteral("LIST ACTIVE")).code, 215);

    try {
        connection.readBlock(QStringLiteral("LIST ACTIVE"), 10'000);
        FAIL() << "read to its end";
    } catch (const BlockTooLarge &large) {
        // Counting goes on past the limit, so the size is above 10,000, but it is only what had
        // come by the deadline; whole is false because the end of the block was not seen.
        EXPECT_GT(large.size, 10'000);
        EXPECT_FALSE(large.whole);
    }
    EXPECT_FALSE(connection.isOpen());
}

struct ArrivingBlock
{
    const char *name;
    // As sent, with doubled leading dots and the closing line of a single dot.
    QByteArray wire; // after the status line
    // As readBlock() returns it, without the extra dots and the closing line; empty when the block
    // is too large.
    QByteArray block;
    qsizetype limit = ReadLimits::Article;
    // -1 stands for no exception, as no size can be negative.
    qint64 tooLarge = -1; // the size BlockTooLarge reports, if raised
};

std::ostream &operator<<(std::ostream &os, const ArrivingBlock &row)
{
    return os << row.name;
}

// A block read when it has wholly come is the block read line by line as
// it trickles in.
class BlockArrival : public Connection, public ::testing::WithParamInterface<std::tuple<ArrivingBlock, bool>>
{
};

TEST_P(BlockArrival, IsTheSameBlockWholeOrInPieces)
{
    const auto &[row, inPieces] = GetParam();
    server.addGroup("de.test");
    // Sent whole, the answer's last CR LF is the server's.
    const QByteArray answer = "220 1 <x> article\r\n" + row.wire;
    if (inPieces)
        server.faultNext("ARTICLE 1", {FakeNntpServer::Fault::Kind::Trickle, answer, 1});
    else
        server.refuseNext("ARTICLE 1", answer.chopped(2));
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.setDeadline(QDeadlineTimer(30'000));
    connection.open();
    ASSERT_EQ(connection.command("GROUP de.test", QStringLiteral("GROUP")).code, 211);
    ASSERT_EQ(connection.command("ARTICLE 1", QStringLiteral("ARTICLE 1")).code, 220);

    // Stays empty when readBlock() throws, which is what the row beyond the limit expects.
    QByteArray block;
    qint64 tooLarge = -1;
    try {
        block = connection.readBlock(QStringLiteral("ARTICLE 1"), row.limit);
    } catch (const BlockTooLarge &large) {
        tooLarge = large.size;
    }

    EXPECT_EQ(block, row.block);
    EXPECT_EQ(tooLarge, row.tooLarge);
    // Pieces come again and again; whole, the next answer is in step.
    if (!inPieces) {
        // A 211 here proves that the closing dot was consumed, also after BlockTooLarge; a
        // leftover line would be read as this answer.
        EXPECT_EQ(connection.command("GROUP de.test", QStringLiteral("GROUP")).code, 211);
    }
}

// Seven rows, each whole and in pieces, make 14 tests. One leading dot is dropped whatever follows
// it: "...zwei" gives "..zwei" and ".x" gives "x". LF alone ends a line, CR alone does not, and
// line ends are kept as they came. Ten digits and CR LF are 12 bytes: a limit of 12 lets them
// through, 11 raises BlockTooLarge with size 12, so the closing dot line is not counted.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockArrival,
    ::testing::Combine(::testing::Values(ArrivingBlock{"crLf", "Subject: a\r\n\r\nText\r\n.\r\n", "Subject: a\r\n\r\nText\r\n"},
                                         ArrivingBlock{"stuffed", "..\r\n...zwei\r\n.x\r\n.\r\n", ".\r\n..zwei\r\nx\r\n"},
                                         ArrivingBlock{"bareLf", "a\nb\n.\r\n", "a\nb\n"},
                                         ArrivingBlock{"empty", ".\r\n", ""},
                                         ArrivingBlock{"crInALine", "a\rb\r\n.\r\n", "a\rb\r\n"},
                                         ArrivingBlock{"atTheLimit", "0123456789\r\n.\r\n", "0123456789\r\n", 12},
                                         ArrivingBlock{"beyondTheLimit", "0123456789\r\n.\r\n", "", 11, 12}),
                       ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_inPieces" : "_whole");
    });

TEST_F(Connection, BlockBeyondTheLimitIsReadToItsEndAndTheNextAnswerIsRight)
{
    server.addGroup("de.test");
    // 14 bytes of header and blank line plus 100 lines of 12 bytes make 1214, well over the limit
    // of 500 used below.
    const QByteArray article = "Subject: a\r\n\r\n" + QByteArray("0123456789\r\n").repeated(100);
    server.addArticle("de.test", article);
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.open();
    ASSERT_EQ(connection.command("GROUP de.test", QStringLiteral("GROUP")).code, 211);
    ASSERT_EQ(connection.command("ARTICLE 1", QStringLiteral("ARTICLE 1")).code, 220);

    try {
        connection.readBlock(QStringLiteral("ARTICLE 1"), 500);
        FAIL() << "read to its end";
    } catch (const BlockTooLarge &large) {
        // The reported size is that of the whole article, not the point where the limit was
        // passed. As the end was reached, the connection stays usable.
        EXPECT_EQ(large.size, article.size());
        EXPECT_TRUE(large.whole);
    }
    EXPECT_EQ(connection.command("GROUP de.test", QStringLiteral("GROUP")).code, 211);
}

// The answers sent after it stay in step.
TEST_F(Connection, BlockBeyondTheLimitLeavesTheAnswersSentAfterItUnread)
{
    server.addGroup("de.test");
    const QByteArray first = "Subject: a\r\n\r\n" + QByteArray("0123456789\r\n").repeated(100);
    const QByteArray next = "Subject: b\r\n\r\nb\r\n";
    server.addArticle("de.test", first);
    server.addArticle("de.test", next);
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.setDeadline(QDeadlineTimer(10'000));
    connection.open();
    const QString label = QStringLiteral("ARTICLE");
    // Both articles are requested at once, so the second may already be in the buffer while the
    // first is being skipped. Skipping must stop at the first closing dot.
    connection.send({"GROUP de.test", "ARTICLE 1", "ARTICLE 2"}, label);
    ASSERT_EQ(connection.readReply(label).code, 211);
    ASSERT_EQ(connection.readReply(label).code, 220);

    try {
        connection.readBlock(label, 500);
        FAIL() << "read to its end";
    } catch (const BlockTooLarge &large) {
        EXPECT_EQ(large.size, first.size());
        EXPECT_TRUE(large.whole);
    }
    EXPECT_EQ(connection.readReply(label).code, 220);
    EXPECT_EQ(connection.readBlock(label, ReadLimits::Article), next);
}

TEST_F(Connection, UnexpectedAnswerWithDataClosesTheConnection)
{
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.open();
    // Code 221 announces a block of headers that the caller did not ask for and will not read.
    const NntpReply reply{221, "1 <x> head follows"};
    // The error is returned, not thrown, so the caller decides when to raise it. The connection is
    // closed along the way, since the unread block would put later answers out of step.
    const AppError error = connection.unexpected(QStringLiteral("ARTICLE 1"), reply);
    EXPECT_EQ(error.text(), QStringLiteral("Der Newsserver lehnt ARTICLE 1 ab: 221 1 <x> head follows"));
    EXPECT_FALSE(connection.isOpen());
}
} // namespace
