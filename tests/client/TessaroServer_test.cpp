/*
 * Checks the server object made by createTessaroServer against a peer on the bus, in both
 * directions: what a call returns and what reaches the peer. The fixture holds the peer under
 * ProgId, the tests call through the factory, and a second AutomationObject on the same ProgId
 * reads the peer's log. The log keeps calls in order, so a test reads it after the calls it wants
 * to see.
 */
#include "client/TessaroServer.h"

#include "bus/Automation.h"
#include "bus/BusTestPeer.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the global namespace for a QString.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {
const QString ProgId = QStringLiteral("Trovale.Test.News");

QByteArray allBytes()
{
    QByteArray bytes;
    // The counter is an int, as an 8-bit one could not pass 255 and the loop would not end.
    for (int b = 0; b <= 255; ++b)
        bytes.append(char(b));
    return bytes;
}

class TessaroServerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(peer.isReady()) << peer.errors().toStdString(); }

    // What the peer saw, one call a line.
    QStringList callLog()
    {
        const QString log = AutomationObject(ProgId).callString(QStringLiteral("CallLog"));
        return log.split(QLatin1Char('\n'));
    }

    BusTestPeer peer{ProgId};
};

TEST_F(TessaroServerTest, GroupNamesComeFromTheServerAsLocal8BitText)
{
    const auto server = createTessaroServer(ProgId);
    ASSERT_EQ(server->NewsGrpCount(), 3);
    EXPECT_EQ(server->NewsGrpName(0), QByteArray("de.test.eins"));
    // C3 A4 is ä in UTF-8; the escape ends before the r, which is no hex digit.
    EXPECT_EQ(server->NewsGrpName(1), QByteArray("de.test.\xc3\xa4rger"));
    EXPECT_EQ(server->NewsGrpName(2), QByteArray("alt.binaries.bunt"));
    EXPECT_EQ(callLog(), (QStringList{QStringLiteral("NewsGrpCount()"),
                                      QStringLiteral("NewsGrpName(0)"),
                                      QStringLiteral("NewsGrpName(1)"),
                                      QStringLiteral("NewsGrpName(2)")}));
}

TEST_F(TessaroServerTest, GroupAccessAndCopyReachTheServerUnchanged)
{
    const auto server = createTessaroServer(ProgId);
    const qint32 handle = server->NewsGrpOpen("de.test.\xc3\xa4rger");
    ASSERT_EQ(handle, 101);
    EXPECT_EQ(server->NewsArtNoMin(handle), 20);
    EXPECT_EQ(server->NewsArtNoMax(handle), 24);
    EXPECT_EQ(server->NewsArtText(handle, 22), "1:22\r\n" + allBytes());

    // Drops the leading NUL and leaves the 255 bytes 01 to FF.
    const QByteArray article = allBytes().mid(1);
    server->NewsImport(article, "alt.binaries.bunt", true, false);
    server->NewsImport("x", "de.test.eins", false, false);
    server->NewsGrpClose(handle);

    EXPECT_EQ(callLog(),
              (QStringList{QStringLiteral("NewsGrpOpen(de.test.ärger)"),
                           QStringLiteral("NewsArtNoMin(101)"),
                           QStringLiteral("NewsArtNoMax(101)"),
                           QStringLiteral("NewsArtText(101,22)"),
                           QStringLiteral("NewsImport(alt.binaries.bunt,true,false)"),
                           QStringLiteral("NewsImport(de.test.eins,false,false)"),
                           QStringLiteral("NewsGrpClose(101)")}));
    // The import before this was the one-byte "x", so the article is sent again for LastImport. It
    // comes after the log check, which expects seven lines.
    server->NewsImport(article, "alt.binaries.bunt", true, false);
    EXPECT_EQ(AutomationObject(ProgId).callBytes(QStringLiteral("LastImport")), article);
}

TEST_F(TessaroServerTest, ServerErrorsReachTheCaller)
{
    const auto server = createTessaroServer(ProgId);
    // The peer has three groups, so index 3 is the first past the end.
    EXPECT_THROW(server->NewsGrpName(3), AutomationError);
    EXPECT_THROW(server->NewsGrpOpen("gibt.es.nicht"), AutomationError);
    EXPECT_THROW(server->NewsArtText(7, 1), AutomationError);
}

TEST_F(TessaroServerTest, AnUnknownProgIdCannotBeCreated)
{
    try {
        createTessaroServer(QStringLiteral("Trovale.Test.Fehlt"));
        FAIL() << "no error";
    } catch (const AutomationError &error) {
        EXPECT_EQ(error.text(), QStringLiteral("Klasse nicht registriert: Trovale.Test.Fehlt"));
    }
}
} // namespace
