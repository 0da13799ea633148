#include "NntpConnection.h"

#include "AppError.h"
#include "FakeNntpServer.h"

#include <gtest/gtest.h>

namespace {
class Connection : public ::testing::Test
{
protected:
    NntpSettings settings(const char *user, const char *password) const
    {
        NntpSettings s;
        s.port = server.port();
        s.user = QString::fromUtf8(user);
        s.password = QString::fromUtf8(password);
        return s;
    }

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
    EXPECT_EQ(server.commands(), (QByteArrayList{"1 MODE READER", "1 GROUP de.test", "1 AUTHINFO USER trovale",
                                                 "1 AUTHINFO PASS geheim", "1 GROUP de.test"}));
}

TEST_F(Connection, WrongPasswordIsAnErrorWithoutThePassword)
{
    server.requireLogin("trovale", "geheim");
    const NntpSettings s = settings("trovale", "falsch");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.open();

    try {
        connection.command("LIST ACTIVE", QStringLiteral("LIST ACTIVE"));
        FAIL() << "logged in with a wrong password";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), QStringLiteral("Der Newsserver lehnt AUTHINFO PASS ab: 481 Authentication failed. "
                                               "Benutzer und Passwort in der Konfiguration der Brücke prüfen."));
    }
}

TEST_F(Connection, LoginWithoutUserNamesTheSettings)
{
    server.requireLogin("trovale", "geheim");
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    connection.open();

    try {
        connection.command("LIST ACTIVE", QStringLiteral("LIST ACTIVE"));
        FAIL() << "no error";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("verlangt eine Anmeldung (480)"))) << qPrintable(error.text());
        EXPECT_TRUE(error.text().contains(QStringLiteral("password-file"))) << qPrintable(error.text());
    }
}

TEST_F(Connection, TransitConnectionSendsNoModeReader)
{
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Transit);
    connection.open();
    EXPECT_EQ(connection.command("IHAVE <1@x>", QStringLiteral("IHAVE <1@x>")).code, 335);
    EXPECT_EQ(server.commands(), QByteArrayList{"1 IHAVE <1@x>"});
}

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
    EXPECT_THROW(connection.command("LIST ACTIVE", QStringLiteral("LIST ACTIVE")), ConnectionLost);
}

TEST_F(Connection, ServerEndingTheSessionIsLostWithItsWords)
{
    server.refuseNext("MODE READER", "400 load at 17.81, try later");
    const NntpSettings s = settings("", "");
    NntpConnection connection(s, NntpConnection::Role::Reader);
    try {
        connection.open();
        FAIL() << "opened";
    } catch (const ConnectionLost &lost) {
        EXPECT_TRUE(lost.text().endsWith(QStringLiteral("beendet die Verbindung bei MODE READER: 400 load at 17.81, "
                                                         "try later. Der Server ist zu beschäftigt; INN: "
                                                         "nnrpdloadlimit in inn.conf erhöhen oder 0 setzen.")))
            << qPrintable(lost.text());
    }
}
} // namespace
