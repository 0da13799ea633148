#include "E2eTest.h"

namespace {

QByteArray article(const QByteArray &group, int number)
{
    return "From: a@example.org\r\nNewsgroups: " + group + "\r\nSubject: " + QByteArray::number(number)
           + "\r\nMessage-ID: <" + QByteArray::number(number) + "." + group + "@example.org>\r\n\r\nText\r\n";
}

class Companion : public E2eTest
{
protected:
    // Posts 1 to articles in rising order into a new group, so the tests can treat the count as
    // the group's highest number: after fill("de.test", 3) a mark of 3 is level with the group and
    // 5 lies above it.
    void fill(const QByteArray &group, int articles)
    {
        createGroup(group);
        for (int n = 1; n <= articles; ++n)
            post(group, article(group, n));
    }
};

// What the dry run said a pass would copy is what the pass that follows
// copies, and the dry run wrote nothing.
TEST_F(Companion, DryRunSaysWhatThePassCopies)
{
    // These counts lead to the 4 articles expected below: 3 from de.comp.os.linux, none from
    // de.comp.lang.c because the entry with the semicolon excludes it, and 1 from de.rec.bahn,
    // whose mark 1 leaves only article 2.
    fill("de.comp.os.linux", 3);
    fill("de.comp.lang.c", 2);
    fill("de.rec.bahn", 2);
    createGroup("intern.sammlung");
    createGroup("intern.archiv");
    installStandinService();
    installTrovale("[Settings]\nintern.sammlung=de.comp.*,;de.comp.lang.*\nintern.archiv=de.rec.*\n"
                   "[Groups]\nintern.archiv/de.rec.bahn=1\n");
    // Taken before the dry run, so that the comparison afterwards would show a moved mark or any
    // other rewriting of the file.
    const QByteArray before = readIni();

    const ProcessResult plan = runKonfig({QStringLiteral("pruefen")});
    ASSERT_TRUE(plan.ok()) << plan.describe().toStdString();
    // The line of a source names what its pattern matches by itself, so de.comp.lang.c appears
    // here although the next entry of the list takes it out again.
    EXPECT_TRUE(plan.out.contains("    Quelle de.comp.*: de.comp.os.linux, de.comp.lang.c\n")) << plan.out.data();
    EXPECT_TRUE(plan.out.contains("    de.rec.bahn: Marke 1, Gruppe 1 bis 2: 1 Artikel\n")) << plan.out.data();
    EXPECT_EQ(readIni(), before);
    // Has to be checked before the real pass, which fills this same target.
    EXPECT_EQ(store().group("intern.sammlung").count, 0);

    const ProcessResult pass = runTrovale();
    ASSERT_TRUE(pass.ok()) << pass.describe().toStdString();
    // The fixed text comes first: comparing only the two outputs with each other would also
    // succeed if both were wrong in the same way. The plan reports on standard output, the pass on
    // standard error.
    EXPECT_EQ(copiedOf(plan.out), QStringLiteral("4 Artikel in 2 Ziele"));
    EXPECT_EQ(copiedOf(pass.err), copiedOf(plan.out));
}

struct WarningCase
{
    // GoogleTest finds this friend through the argument's type and prints the case's name in place
    // of the raw bytes of the struct.
    friend void PrintTo(const WarningCase &c, std::ostream *out) { *out << c.name; }

    const char *name;
    // The lines under [Settings] without a final line end; the test adds it.
    QByteArray settings;
    // Empty, or lines that bring their own line end.
    QByteArray groups; // [Groups] lines
    int exitCode;
    // A piece of the expected message in UTF-8; %1 stands for trovale's folder, which is known
    // only at run time.
    const char *line;
};

class PassWarningsE2e : public Companion, public ::testing::WithParamInterface<WarningCase>
{
};

// Each silent case of a pass without a window names itself on standard
// error; a source that feeds nothing also fails the run's code.
TEST_P(PassWarningsE2e, APassNamesWhatLeavesArticlesAway)
{
    const WarningCase &c = GetParam();
    // All cases share these groups. The 2 articles here are the "Artikelnummer 2" that the mark 5
    // of the last case exceeds.
    fill("de.rec.fahrrad", 2);
    fill("de.comp.os.linux", 1);
    createGroup("intern.sammlung");
    installStandinService();
    installTrovale("[Settings]\n" + c.settings + "\n[Groups]\n" + c.groups);

    const ProcessResult pass = runTrovale();
    EXPECT_EQ(pass.exitCode, c.exitCode) << pass.describe().toStdString();
    const QString line = QString::fromUtf8(c.line).replace(QStringLiteral("%1"), trovale().dir());
    EXPECT_TRUE(QString::fromUtf8(pass.err).contains(line))
        << pass.err.data();
    // That line alone, and the closing line: a source in order is not named.
    EXPECT_EQ(pass.err.count("Trovale: "), 2) << pass.err.data();
}

// Typo lacks one r of de.rec.fahrrad and still has a second source that works, yet the run's code
// is 1. Blank has a space inside the name. Only MarkAboveHighest expects 0: its source does match
// a group, and the message gives the command that removes the mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassWarningsE2e,
    ::testing::Values(
        WarningCase{"Typo", "intern.sammlung=de.rec.fahrad,de.comp.os.linux", "", 1,
                    "Die Quelle „de.rec.fahrad“ des Ziels „intern.sammlung“ passt auf keine Gruppe"},
        WarningCase{"Blank", "intern.sammlung=de.comp.os. linux", "", 1,
                    "Die Quelle „de.comp.os. linux“ des Ziels „intern.sammlung“ passt auf keine Gruppe"},
        WarningCase{"EmptyList", "intern.sammlung=", "", 1,
                    "Das Ziel „intern.sammlung“ hat keine Quelle und bekommt keine Artikel."},
        WarningCase{"MarkAboveHighest", "intern.sammlung=de.rec.*", "intern.sammlung/de.rec.fahrrad=5\n", 0,
                    "Die Kopiermarke 5 von Ziel „intern.sammlung“, Gruppe „de.rec.fahrrad“ liegt über der höchsten "
                    "Artikelnummer 2 der Gruppe (Server gewechselt oder Gruppe neu angelegt?); die Artikel bis 2 "
                    "kommen nicht. Damit der nächste Lauf sie kopiert: trovale-konfig --ordner %1 marken-loeschen "
                    "intern.sammlung/de.rec.fahrrad"}),
    [](const ::testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.name); });

// A switch of servers: the old server's marks equal the new one's highest
// numbers, so no pass can tell; removing the marks with the companion
// brings every article of the new server once.
TEST_F(Companion, MarksRemovedAfterASwitchBringEveryArticleOnce)
{
    // Three articles against a mark of 3: the state after a switch, where the first pass finds
    // nothing above the mark and ends without error.
    fill("de.test", 3);
    createGroup("intern.sammlung");
    installStandinService();
    installTrovale("[Settings]\nintern.sammlung=de.test\n[Groups]\nintern.sammlung/de.test=3\n");

    const ProcessResult silent = runTrovale();
    ASSERT_TRUE(silent.ok()) << silent.describe().toStdString();
    EXPECT_EQ(copiedOf(silent.err), QStringLiteral("0 Artikel in 0 Ziele"));

    const ProcessResult reset = runKonfig({QStringLiteral("marken-loeschen"), QStringLiteral("--alle")});
    ASSERT_TRUE(reset.ok()) << reset.describe().toStdString();
    EXPECT_EQ(reset.out, "1 Kopiermarken gelöscht.\n");
    // With its last mark gone the [Groups] heading goes too, while the targets stay untouched.
    EXPECT_EQ(readIni(), "[Settings]\nintern.sammlung=de.test\n");

    const ProcessResult first = runTrovale();
    ASSERT_TRUE(first.ok()) << first.describe().toStdString();
    EXPECT_EQ(copiedOf(first.err), QStringLiteral("3 Artikel in 1 Ziel"));
    // The second run shows that the first one wrote its marks again; otherwise the 3 articles
    // would be offered once more.
    const ProcessResult second = runTrovale();
    EXPECT_EQ(copiedOf(second.err), QStringLiteral("0 Artikel in 0 Ziele"));
    EXPECT_EQ(store().group("intern.sammlung").count, 3);
}

// The mark above the group's highest number is listed by the companion
// before a pass writes it down.
TEST_F(Companion, ListsMarksAboveTheirGroupsHighestNumber)
{
    // One group on either side of the limit: mark 7 over highest number 1 is listed, mark 4 at
    // highest number 4 is not, since equal is the normal state after a complete pass.
    fill("de.test", 1);
    fill("de.rec.bahn", 4);
    createGroup("intern.sammlung");
    installStandinService();
    installTrovale("[Settings]\nintern.sammlung=de.*\n[Groups]\nintern.sammlung/de.test=7\n"
                   "intern.sammlung/de.rec.bahn=4\n");

    // Exit code 3 tells that marks were found, apart from the 1 of a failed run; once the mark is
    // removed the same command ends with 0.
    const ProcessResult above = runKonfig({QStringLiteral("marken-ueber")});
    EXPECT_EQ(above.exitCode, 3) << above.describe().toStdString();
    EXPECT_TRUE(above.out.contains("Die Kopiermarke 7 von Ziel „intern.sammlung“, Gruppe „de.test“")) << above.out.data();
    EXPECT_FALSE(above.out.contains("de.rec.bahn")) << above.out.data();

    const ProcessResult pairReset =
        runKonfig({QStringLiteral("marken-loeschen"), QStringLiteral("intern.sammlung/de.test")});
    ASSERT_TRUE(pairReset.ok()) << pairReset.describe().toStdString();
    // Deleting one pair keeps the other mark, and with it the section.
    EXPECT_EQ(readIni(), "[Settings]\nintern.sammlung=de.*\n[Groups]\nintern.sammlung/de.rec.bahn=4\n");
    EXPECT_EQ(runKonfig({QStringLiteral("marken-ueber")}).exitCode, 0);
}

// Without a server installed as a service, the message names the commands
// that install one.
TEST_F(Companion, NoServerNamesTheInstallCommands)
{
    installTrovale("[Settings]\nintern.sammlung=de.*\n");
    // Both programs have run before the first check, and both must give the same advice.
    for (const ProcessResult &result : {runKonfig({QStringLiteral("pruefen")}), runTrovale()}) {
        EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
        EXPECT_TRUE(result.err.contains("Klasse nicht registriert: Tessaro.App")) << result.err.data();
        EXPECT_TRUE(result.err.contains("tessaro-standin install-service")) << result.err.data();
        EXPECT_TRUE(result.err.contains("tessaro-nntp install-service")) << result.err.data();
    }
}

// After the package is gone, the service file names a program that is not
// there: the message names both.
TEST_F(Companion, AServiceFileOfAGoneProgramIsNamed)
{
    // The session bus looks for service files below XDG_DATA_HOME, so the file goes into the
    // folder of the test's own environment.
    const QString services = baseEnvironment().value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/dbus-1/services");
    QDir().mkpath(services);
    QFile file(services + QStringLiteral("/Tessaro.App.service"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The quotes around the program belong to the Exec syntax; the message expected below gives
    // the path without them. The test relies on this program not being installed on the machine.
    file.write("[D-BUS Service]\nName=Tessaro.App\nExec='/usr/bin/tessaro-standin' serve\n");
    file.close();
    // The run must not start before the bus knows the new file, or the service would count as not
    // registered at all.
    waitUntilActivatable();
    installTrovale("[Settings]\nintern.sammlung=de.*\n");

    const ProcessResult result = runKonfig({QStringLiteral("pruefen")});
    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_TRUE(QString::fromUtf8(result.err)
                    .contains(QStringLiteral("Die Dienstdatei %1/Tessaro.App.service startet "
                                             "/usr/bin/tessaro-standin, das es nicht gibt")
                                  .arg(services)))
        << result.err.data();
}

} // namespace
