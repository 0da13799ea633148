/*
 * Checks how the bridge logs in to a server that demands a password, and what its caller is told
 * when that fails. Each test writes the password file and the bridge's configuration first, then
 * starts the bridge and makes one pass or one direct D-Bus call. Outputs are searched for
 * passwords as well as for the expected message.
 */
#include "InnE2eTest.h"

namespace {
const QByteArray Password = "Geheim-7391";

// A server that requires AUTHINFO; the bridge logs in with the user of its
// configuration and the password in a file of its own.
class InnLogin : public InnE2eTest
{
protected:
    // The login requirement takes effect at the next start, so it is set before start().
    void SetUp() override
    {
        InnE2eTest::SetUp();
        inn().createGroups({"de.test", "intern.ziel"});
        inn().requireLogin("leser", Password);
        inn().start();
        feedSource("de.test", 2);
        installTrovale("[Settings]\nintern.ziel=de.test\n");
    }

    // The password file with these bytes and permissions; the bridge's
    // configuration names it.
    void configure(const QByteArray &password, QFileDevice::Permissions permissions, const QByteArray &user = "leser")
    {
        // The file object lives until the function returns, and written bytes may stay in its
        // buffer until then, so the bridge is started only after configure().
        const QString file = path(QStringLiteral("passwort"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(password + '\n') < 0
            || !out.setPermissions(permissions))
            throw HarnessError(QStringLiteral("cannot write %1").arg(file));
        // An empty user drops the whole line instead of writing "user = " without a value; the
        // password-file line is written either way.
        writeBridgeConfig((user.isEmpty() ? QByteArray() : "user = " + user + '\n') + "password-file = "
                          + QFile::encodeName(file) + '\n');
    }

    static constexpr QFileDevice::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

    // Looks for the right password and the wrong one, so the same check serves whichever of them a
    // test configured.
    void expectNoPasswordIn(const QByteArray &text) const
    {
        EXPECT_FALSE(text.contains(Password)) << text.toStdString();
        EXPECT_FALSE(text.contains("falsch-123")) << text.toStdString();
    }
};

TEST_F(InnLogin, RightPasswordCopies)
{
    configure(Password, OwnerOnly);
    startBridge();

    const ProcessResult run = runTrovale();
    ASSERT_TRUE(run.ok()) << run.describe().toStdString();
    expectExactCopy("intern.ziel", {"de.test"});
    expectNoPasswordIn(run.err);
    expectNoPasswordIn(bridgeLog().toLocal8Bit());
}

TEST_F(InnLogin, WrongPasswordEndsTheRunWithAGermanMessageAndNoPassword)
{
    configure("falsch-123", OwnerOnly);
    startBridge();

    const ProcessResult run = runTrovale();
    EXPECT_EQ(run.exitCode, 1) << run.describe().toStdString();
    // Checked apart from the exit code, so that a crash is not taken for an orderly refusal.
    EXPECT_FALSE(run.crashed);
    const QString message = QString::fromLocal8Bit(run.err);
    EXPECT_TRUE(message.contains(QStringLiteral("Passwort"))) << run.err.toStdString();
    expectNoPasswordIn(run.err);
    expectNoPasswordIn(bridgeLog().toLocal8Bit());
    // Read from the server directly with the right login, so the bridge's wrong password does not
    // affect this look at the target.
    EXPECT_TRUE(inn().articles("intern.ziel").isEmpty());
}

TEST_F(InnLogin, MissingUserIsNamedInTheMessage)
{
    // The empty braces replace the default user "leser" with an empty one, which leaves the user
    // line out.
    configure(Password, OwnerOnly, {});
    startBridge();

    const ProcessResult run = runTrovale();
    EXPECT_EQ(run.exitCode, 1) << run.describe().toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(run.err).contains(QStringLiteral("verlangt eine Anmeldung"))) << run.err.toStdString();
    expectNoPasswordIn(run.err);
}

// A password that others may read is refused before anything is sent; the
// bridge still owns the name, so that its caller learns why.
TEST_F(InnLogin, PasswordFileThatOthersCanReadIsRefused)
{
    // The password itself is right, so only the added read bits can cause the refusal.
    configure(Password, OwnerOnly | QFile::ReadGroup | QFile::ReadOther);
    startBridge();

    // A direct call instead of a pass, so the test sees the error reply itself and not a program's
    // rendering of it.
    const QDBusMessage answer = callStandin(QStringLiteral("NewsGrpCount"));
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(answer.errorMessage().contains(QStringLiteral("für andere zugänglich"))) << qPrintable(answer.errorMessage());
    expectNoPasswordIn(answer.errorMessage().toUtf8());
    EXPECT_TRUE(bridgeLog().contains(QStringLiteral("für andere zugänglich"))) << qPrintable(bridgeLog());
    expectNoPasswordIn(bridgeLog().toLocal8Bit());
}
} // namespace
