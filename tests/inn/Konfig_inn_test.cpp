/*
 * Follows whole passes of the copying program from source groups to a target, with INN behind the
 * bridge. One test first copies from a demo source, swaps in INN with equally high article
 * numbers, and compares the passes before and after a reset of the marks. The other gives a source
 * that matches no group and expects the pass to fail by name.
 */
#include "InnE2eTest.h"

#include <csignal>

namespace {

using InnKonfig = InnE2eTest;

// The demo's marks equal INN's highest numbers after the switch, so passes
// copy nothing and cannot tell; the companion's reset brings every INN
// article once, as its dry run said.
TEST_F(InnKonfig, MarksOfTheStandinAreResetAfterTheSwitchToInn)
{
    for (const QByteArray &group : QByteArrayList{"de.a", "de.b", "intern.eins"})
        createGroup(group);
    // Three articles here and two in de.b give the 5 of the demo pass. INN is later fed the same
    // counts, so its highest numbers are again 3 and 2.
    for (int n = 1; n <= 3; ++n)
        post("de.a", "Subject: a\r\nMessage-ID: <" + QByteArray::number(n) + ".a@demo>\r\n\r\nDemo\r\n");
    for (int n = 1; n <= 2; ++n)
        post("de.b", "Subject: b\r\nMessage-ID: <" + QByteArray::number(n) + ".b@demo>\r\n\r\nDemo\r\n");
    startStandin();
    installTrovale("[Settings]\nintern.eins=de.*\n");
    const ProcessResult demo = runTrovale();
    ASSERT_TRUE(demo.ok()) << demo.describe().toStdString();
    ASSERT_EQ(copiedOf(demo.err), QStringLiteral("5 Artikel in 1 Ziel"));
    stopStandin(SIGTERM);

    // The demo's groups do not exist in INN, so the same names are created again, before the
    // start.
    inn().createGroups({"de.a", "de.b", "intern.eins"});
    inn().start();
    feedSource("de.a", 3);
    feedSource("de.b", 2);
    startBridge();

    const ProcessResult silent = runTrovale({}, 120'000);
    ASSERT_TRUE(silent.ok()) << silent.describe().toStdString();
    EXPECT_EQ(copiedOf(silent.err), QStringLiteral("0 Artikel in 0 Ziele"));
    // Looks into INN itself, so the reported zero is also checked against what the target holds.
    EXPECT_TRUE(inn().articles("intern.eins").isEmpty());

    // The marks must go before the dry run; with them in place it would find nothing to copy, as
    // the silent pass did.
    const ProcessResult reset = runKonfig({QStringLiteral("marken-loeschen"), QStringLiteral("--alle")});
    ASSERT_TRUE(reset.ok()) << reset.describe().toStdString();
    const ProcessResult plan = runKonfig({QStringLiteral("pruefen")});
    ASSERT_TRUE(plan.ok()) << plan.describe().toStdString();
    EXPECT_TRUE(plan.out.contains("    de.a: keine Marke, Gruppe 1 bis 3: 3 Artikel\n")) << plan.out.data();

    const ProcessResult first = runTrovale({}, 120'000);
    ASSERT_TRUE(first.ok()) << first.describe().toStdString();
    // The dry run reports on standard output, the pass on standard error. Comparing both catches a
    // plan that differs from the copy, and the fixed text below catches both being wrong alike.
    EXPECT_EQ(copiedOf(first.err), copiedOf(plan.out));
    EXPECT_EQ(copiedOf(first.err), QStringLiteral("5 Artikel in 1 Ziel"));
    // Zero here shows that the first pass set new marks after the reset.
    const ProcessResult second = runTrovale({}, 120'000);
    EXPECT_EQ(copiedOf(second.err), QStringLiteral("0 Artikel in 0 Ziele"));
    expectExactCopy("intern.eins", {"de.a", "de.b"});
}

// A source with a typo names itself in a pass through the bridge, too.
TEST_F(InnKonfig, ATypoInASourceIsNamedAndFailsThePass)
{
    inn().createGroups({"de.rec.fahrrad", "intern.eins"});
    inn().start();
    feedSource("de.rec.fahrrad", 1);
    startBridge();
    // One "r" is missing against the group created above, which exists and holds an article, so
    // only the name can make the pass fail.
    installTrovale("[Settings]\nintern.eins=de.rec.fahrad\n");

    const ProcessResult pass = runTrovale({}, 120'000);
    EXPECT_EQ(pass.exitCode, 1) << pass.describe().toStdString();
    EXPECT_TRUE(pass.err.contains("Die Quelle „de.rec.fahrad“ des Ziels „intern.eins“ passt auf keine Gruppe"))
        << pass.err.data();
}

} // namespace
