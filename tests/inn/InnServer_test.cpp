/*
 * Runs the server wrapper against a real innd, mostly through one cycle: create groups, start,
 * feed by IHAVE, then read back through a separate NNTP connection and compare. Groups made before
 * the start go into the active file, while one made afterwards goes through ctlinnd. Login
 * settings take effect only at a start, so they come first. The restart and cleanup tests save the
 * process group, and where needed the port or folder, beforehand, to compare with what is left
 * afterwards.
 */
#include "InnServer.h"
#include "ProcessRun.h"

#include <QFileInfo>

#include <gtest/gtest.h>


namespace {
// The body is appended as given, so callers supply its line ends and closing CRLF. The fixed 2020
// date makes each article an old one, which the server must still take.
QByteArray article(const QByteArray &group, const QByteArray &id, const QByteArray &subject, const QByteArray &body)
{
    return "Path: origin!not-for-mail\r\nFrom: Test <test@example.org>\r\nNewsgroups: " + group
           + "\r\nSubject: " + subject + "\r\nMessage-ID: " + id
           + "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0100\r\n\r\n" + body;
}

class InnServerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // TearDown runs before m_inn is destroyed, the last moment at which the folder can still
        // be kept and the log read.
        if (HasFailure()) {
            m_inn.keepFolder();
            std::fprintf(stderr, "kept INN's folder: %s\n%s\n", qPrintable(m_inn.dir()), qPrintable(m_inn.log()));
        }
    }

    InnServer m_inn;
};

// Dots at line starts, raw Latin-1 in a header and the body, an old date:
// the server holds the bytes as fed, with its own Path and Xref.
TEST_F(InnServerTest, FedArticleReadsBackByteForByte)
{
    m_inn.createGroup("de.test");
    m_inn.start();
    // The lone dot would end the transfer early if it were not doubled on the way. The literal is
    // split after \xdf because a hex escape would otherwise take in the following "e" as another
    // digit.
    const QByteArray body = "..\r\n.\r\n.dotted line\r\nStra\xdf" "e \xe4\xf6\xfc\r\n\r\nlast\r\n";
    m_inn.feed(article("de.test", "<one@test>", "Gr\xfc\xdf" "e", body));

    const QMap<qint64, QByteArray> texts = m_inn.articles("de.test");
    ASSERT_EQ(texts.keys(), QList<qint64>{1});
    EXPECT_EQ(NntpSession::bodyOf(texts[1]), body);
    EXPECT_EQ(NntpSession::header(texts[1], "Subject"), QByteArray("Gr\xfc\xdf" "e"));
    EXPECT_EQ(NntpSession::header(texts[1], "Message-ID"), QByteArray("<one@test>"));
    // Only the beginning is compared, because the server puts its own name in front of the Path
    // that was fed.
    EXPECT_TRUE(NntpSession::header(texts[1], "Path").startsWith("trovale-test.localdomain!"));
}

TEST_F(InnServerTest, CancelledArticleLeavesAGap)
{
    m_inn.createGroup("de.test");
    m_inn.start();
    for (const char *id : {"<a@test>", "<b@test>", "<c@test>"})
        m_inn.feed(article("de.test", id, "x", "text\r\n"));
    m_inn.cancel("<b@test>");

    NntpSession reader = m_inn.reader();
    const NntpSession::GroupState state = reader.group("de.test");
    EXPECT_EQ(state.low, 1);
    EXPECT_EQ(state.high, 3);
    // The middle article had number 2. Cancelling it leaves the bounds at 1 and 3, so only the
    // list shows the gap.
    EXPECT_EQ(reader.articleNumbers("de.test"), (QList<qint64>{1, 3}));
    EXPECT_FALSE(reader.article(2).has_value());
    EXPECT_TRUE(reader.article(3).has_value());
}

TEST_F(InnServerTest, HoldsAnArticleOfSeveralMegabytes)
{
    m_inn.createGroup("de.gross");
    m_inn.start();
    QByteArray body;
    // Each line has 10 + 64 + 2 = 76 bytes, so the loop ends after 65790 lines with 5,000,040
    // bytes. The running number makes every line different, so a lost or swapped piece shows in
    // the comparison.
    for (int line = 0; body.size() < 5'000'000; ++line)
        body += QByteArray::number(line).rightJustified(10, '0') + QByteArray(64, char('a' + line % 26)) + "\r\n";
    m_inn.feed(article("de.gross", "<big@test>", "gross", body));

    EXPECT_EQ(NntpSession::bodyOf(m_inn.articles("de.gross").value(1)), body);
}

TEST_F(InnServerTest, ThousandsOfGroupsCreatedBeforeTheStartAreListed)
{
    QByteArrayList names;
    // Spreads the names over 30 hierarchies while the second part stays unique: i = 31 gives
    // h1.g31.
    for (int i = 0; i < 3000; ++i)
        names.append("h" + QByteArray::number(i % 30) + ".g" + QByteArray::number(i));
    m_inn.createGroups(names);
    m_inn.start();
    m_inn.createGroup("spaet.angelegt");

    const QByteArrayList listed = m_inn.reader().groupNames();
    for (const QByteArray &name : names + QByteArrayList{"spaet.angelegt"})
        ASSERT_TRUE(listed.contains(name)) << name.toStdString();
    // 3000 names, the late one and INN's three own groups make 3004.
    EXPECT_EQ(listed.size(), names.size() + 4); // control, control.cancel, junk
}

TEST_F(InnServerTest, RestartKeepsPortAndArticlesAndEndsConnectedReaders)
{
    m_inn.createGroup("de.test");
    m_inn.start();
    m_inn.feed(article("de.test", "<keep@test>", "x", "kept\r\n"));
    const quint16 port = m_inn.port();
    // Left open across the stop on purpose: its next command must fail instead of being answered
    // by a surviving reader process.
    NntpSession before = m_inn.reader();
    EXPECT_EQ(before.group("de.test").count, 1);
    const qint64 group = m_inn.processGroup();

    m_inn.stop();
    EXPECT_FALSE(InnServer::processGroupAlive(group)) << "innd or a reader is left";
    EXPECT_THROW(before.command("GROUP de.test"), HarnessError);
    EXPECT_THROW(m_inn.connect(), HarnessError);

    m_inn.start();
    EXPECT_EQ(m_inn.port(), port);
    EXPECT_EQ(NntpSession::bodyOf(m_inn.articles("de.test").value(1)), QByteArray("kept\r\n"));
}

TEST_F(InnServerTest, ReaderPostsAndDuplicatesAreRefused)
{
    m_inn.createGroup("de.test");
    m_inn.start();
    NntpSession reader = m_inn.reader();
    EXPECT_EQ(NntpSession::code(reader.post(article("de.test", "<post@test>", "x", "posted\r\n"))), 240);
    EXPECT_EQ(NntpSession::code(reader.post(article("de.test", "<post@test>", "x", "again\r\n"))), 441);
    // Refused at the IHAVE line already, so the article text is not sent; POST learns of the
    // duplicate only after sending it.
    EXPECT_EQ(NntpSession::code(m_inn.connect().ihave("<post@test>", article("de.test", "<post@test>", "x", "y\r\n"))), 435);
    EXPECT_EQ(m_inn.articles("de.test").size(), 1);
}

TEST(InnServerLogin, ReadersMustLogInWithTheRightPassword)
{
    InnServer inn;
    inn.createGroup("de.test");
    inn.requireLogin("leser", "geheim");
    inn.start();

    // Uses connect() because reader() would log in by itself and hide the refusal.
    NntpSession anonymous = inn.connect();
    anonymous.enterReaderMode();
    EXPECT_EQ(NntpSession::code(anonymous.command("GROUP de.test")), 480);

    NntpSession wrong = inn.connect();
    wrong.enterReaderMode();
    EXPECT_EQ(NntpSession::code(wrong.login("leser", "falsch")), 481);

    NntpSession right = inn.connect();
    right.enterReaderMode();
    EXPECT_EQ(NntpSession::code(right.login("leser", "geheim")), 281);
    EXPECT_EQ(right.group("de.test").count, 0);
}

TEST(InnServerCleanup, NothingOfInnOutlivesTheFixture)
{
    qint64 group = -1;
    QString dir;
    {
        // The inner block forces the destructor to run before the checks. The reader, declared
        // later, is closed first, then the server stops.
        InnServer inn;
        inn.start();
        NntpSession reader = inn.reader();
        group = inn.processGroup();
        dir = inn.dir();
    }
    EXPECT_FALSE(InnServer::processGroupAlive(group));
    EXPECT_FALSE(QFileInfo::exists(dir));
}
} // namespace
