#include "E2eTest.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <csignal>

namespace {

// Articles as a news server holds them: CR LF line ends, a folded header,
// 8-bit bytes in the body.
QByteArray article(const QByteArray &group, int number)
{
    return "Path: news.example.org!not-for-mail\r\n"
           "From: Jörg Ärmel <joerg@example.org>\r\n"
           "Newsgroups: " + group + "\r\n"
           "Subject: Beitrag " + QByteArray::number(number) + " in " + group + "\r\n"
           "References: <a@example.org>\r\n"
           "\t<b@example.org>\r\n"
           "Message-ID: <" + QByteArray::number(number) + "." + group + "@example.org>\r\n"
           "\r\n"
           "Grüße aus \xe4\xf6\xfc und \xc3\x9f.\r\n"
           "..\r\n";
}

class BatchRun : public E2eTest
{
protected:
    // Numbers run from 1 without gaps, so the mark the tests expect after copying a group equals
    // the count given here: fill("de.a", 2) leads to "de.a=2". A test that posts more goes on with
    // the next number.
    void fill(const QByteArray &group, int articles)
    {
        createGroup(group);
        for (int n = 1; n <= articles; ++n)
            post(group, article(group, n));
    }
};

TEST_F(BatchRun, CopiesSeveralHierarchiesIntoTwoTargetsAndSecondRunCopiesNothing)
{
    fill("de.comp.os.linux", 3);
    fill("de.comp.lang.c", 2);
    fill("de.rec.bahn", 2);
    fill("at.test", 1);
    createGroup("intern.sammlung");
    createGroup("intern.archiv");
    installStandinService();
    installTrovale("[Settings]\n"
                   "intern.sammlung=de.comp.*,;de.comp.lang.*,at.test\n"
                   "intern.archiv=de.rec.*\n");

    const ProcessResult first = runTrovale();
    ASSERT_TRUE(first.ok()) << first.describe().toStdString();

    // de.comp.* matches both de.comp groups, but the entry with the leading semicolon takes
    // de.comp.lang.c out again. That leaves 3 articles of de.comp.os.linux and 1 of at.test,
    // compared byte for byte and in this order.
    EXPECT_EQ(store().articleFiles("intern.sammlung"),
              (QByteArrayList{article("de.comp.os.linux", 1), article("de.comp.os.linux", 2),
                              article("de.comp.os.linux", 3), article("at.test", 1)}));
    EXPECT_EQ(store().articleFiles("intern.archiv"),
              (QByteArrayList{article("de.rec.bahn", 1), article("de.rec.bahn", 2)}));
    const QByteArray ini = readIni();
    // A mark is target/source=highest copied number. The marks stand in the order in which the
    // source groups were filled, not grouped by target, and the excluded de.comp.lang.c has none.
    EXPECT_EQ(ini, QByteArray("[Settings]\n"
                              "intern.sammlung=de.comp.*,;de.comp.lang.*,at.test\n"
                              "intern.archiv=de.rec.*\n"
                              "[Groups]\n"
                              "intern.sammlung/de.comp.os.linux=3\n"
                              "intern.archiv/de.rec.bahn=2\n"
                              "intern.sammlung/at.test=1\n"));
    EXPECT_TRUE(QFileInfo(trovale().dir() + QStringLiteral("/Trovale konfigurieren.desktop")).isFile());

    const ProcessResult second = runTrovale();
    ASSERT_TRUE(second.ok()) << second.describe().toStdString();
    // Still 3 + 1 and 2 articles: the marks already equal the highest numbers, so the second run
    // has nothing to copy and leaves the INI file as it was, byte for byte.
    EXPECT_EQ(store().group("intern.sammlung").count, 4);
    EXPECT_EQ(store().group("intern.archiv").count, 2);
    EXPECT_EQ(readIni(), ini);
}

TEST_F(BatchRun, NewArticlesAndExpiredOnesAreHandledOnTheNextRun)
{
    fill("de.test", 3);
    createGroup("intern.ziel");
    startStandin();
    installTrovale("[Settings]\nintern.ziel=de.test\n");
    // This run sets the mark to 3. Without it the run below would be a first run and not show that
    // copying goes on behind a mark.
    ASSERT_TRUE(runTrovale().ok());

    post("de.test", article("de.test", 4));
    expire("de.test", 4);
    const ProcessResult result = runTrovale();
    ASSERT_TRUE(result.ok()) << result.describe().toStdString();

    // The 3 copies of the first run stay in the target whatever happens in the source group, and
    // article 4 joins them: 3 + 1 = 4.
    EXPECT_EQ(store().articleFiles("intern.ziel").size(), 4);
    EXPECT_EQ(store().articleFiles("intern.ziel").last(), article("de.test", 4));
    EXPECT_TRUE(readIni().contains("intern.ziel/de.test=4\n")) << readIni().toStdString();
}

// A run that an error ends keeps every finished pair's mark; a later clean
// run finishes the work without losing or doubling an article.
TEST_F(BatchRun, ServerErrorMidwayThenCleanRunFinishesTheWork)
{
    fill("de.a", 2);
    fill("de.b", 3);
    createGroup("intern.eins");
    startStandin();
    // intern.zwei is named as a target but not created yet; that is the error which ends the first
    // run after the pair for intern.eins is done.
    installTrovale("[Settings]\nintern.eins=de.a\nintern.zwei=de.b\n");

    const ProcessResult failed = runTrovale();
    EXPECT_EQ(failed.exitCode, 1) << failed.describe().toStdString();
    EXPECT_TRUE(failed.err.contains("intern.zwei")) << failed.err.toStdString();
    EXPECT_TRUE(readIni().contains("intern.eins/de.a=2\n"));
    // The failed pair has no mark, so the clean run takes de.b from its first article, while the
    // mark 2 keeps it from copying de.a again. The full list comparisons below would show a lost
    // article as well as a doubled one.
    EXPECT_FALSE(readIni().contains("intern.zwei/de.b"));

    createGroup("intern.zwei");
    const ProcessResult clean = runTrovale();
    ASSERT_TRUE(clean.ok()) << clean.describe().toStdString();
    EXPECT_EQ(store().articleFiles("intern.eins"), (QByteArrayList{article("de.a", 1), article("de.a", 2)}));
    EXPECT_EQ(store().articleFiles("intern.zwei"),
              (QByteArrayList{article("de.b", 1), article("de.b", 2), article("de.b", 3)}));
}

// An answer that never comes while later imports are already on their
// way ends the run after the call timeout with the message a waiting call
// gives; the pair keeps its old mark, and the next run stores its articles.
TEST_F(BatchRun, AStalledImportAmongOthersInFlightEndsTheRunAfterTheTimeout)
{
    fill("de.a", 12);
    createGroup("intern.eins");
    startStandin({QStringLiteral("--fault"), QStringLiteral("delay:5:NewsImport:45000000")});
    installTrovale("[Settings]\nintern.eins=de.a\n");

    // The larger limit lets the program's own timeout of 30 seconds, named in the message below,
    // end the run before the harness does.
    const ProcessResult failed = runTrovale({}, 120'000);
    EXPECT_EQ(failed.exitCode, 1) << failed.describe().toStdString();
    EXPECT_TRUE(failed.err.contains("Zeitüberschreitung: Das OLE-Objekt hat auf 'NewsImport' nicht innerhalb von 30 "
                                    "Sekunden geantwortet."))
        << failed.err.toStdString();
    // Not even a [Groups] section appears: the mark does not move for part of a pair, even if some
    // of its 12 imports got through.
    EXPECT_EQ(readIni(), QByteArray("[Settings]\nintern.eins=de.a\n"));

    stopStandin(SIGTERM);
    startStandin();
    const ProcessResult clean = runTrovale();
    ASSERT_TRUE(clean.ok()) << clean.describe().toStdString();
    EXPECT_TRUE(readIni().contains("intern.eins/de.a=12\n"));
    QByteArrayList all;
    for (int n = 1; n <= 12; ++n)
        all.append(article("de.a", n));
    // Looks for the presence of the 12 texts, not for their order or the number of copies.
    for (const QByteArray &text : all)
        EXPECT_TRUE(store().articleFiles("intern.eins").contains(text));
}

TEST_F(BatchRun, NoServerOnTheBusGivesOneMessageAndExitCodeOne)
{
    // Neither startStandin() nor installStandinService() is called, so the bus is there but nobody
    // can answer for the name Tessaro.App.
    installTrovale("[Settings]\nintern.ziel=de.test\n");

    const ProcessResult result = runTrovale();

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_TRUE(result.err.contains("Tessaro.App")) << result.err.toStdString();
    EXPECT_EQ(readIni(), QByteArray("[Settings]\nintern.ziel=de.test\n"));
}

TEST_F(BatchRun, NoSessionBusGivesOneMessageAndExitCodeOne)
{
    installTrovale("[Settings]\nintern.ziel=de.test\n");
    QProcessEnvironment environment = trovaleEnvironment();
    // Overrides the harness's bus address with a socket that does not exist: here the connection
    // to the bus itself fails, not the search for the server.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));

    const ProcessResult result = runTrovale({}, environment);

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_FALSE(result.err.isEmpty());
}

// Any argument means configure mode, even one Qt knows and takes away;
// without a display that mode ends with a message and starts no server.
TEST_F(BatchRun, AnyArgumentMeansConfigureModeEvenWithTargets)
{
    fill("de.test", 1);
    createGroup("intern.ziel");
    installStandinService();
    // This INI file is complete and would copy one article without an argument, so the count of 0
    // below shows that the argument alone decided the mode.
    const QByteArray ini = "[Settings]\nintern.ziel=de.test\n";
    installTrovale(ini);

    const QList<QStringList> argumentLists = {
        {QStringLiteral("/cfg")},
        {QStringLiteral("-platform"), QStringLiteral("offscreen")},
        {QStringLiteral("irgendwas")},
    };
    for (const QStringList &arguments : argumentLists) {
        const ProcessResult result = runTrovale(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
        EXPECT_TRUE(result.err.contains("Konfigurationsmodus")) << result.err.toStdString();
        // These words open the reason that ConfigureModeReason expects from a run without
        // arguments.
        EXPECT_FALSE(result.err.contains("Gewählt wurde er")) << "an argument needs no reason";
    }
    // The service is installed, so a call to the server would have started it; a name without an
    // owner shows that none was made.
    EXPECT_FALSE(standinOwnsName());
    EXPECT_EQ(store().group("intern.ziel").count, 0);
    EXPECT_EQ(readIni(), ini);
    EXPECT_TRUE(QFileInfo(trovale().dir() + QStringLiteral("/Trovale konfigurieren.desktop")).isFile());
}

// Without an argument, the message of a run that cannot show the dialog
// says why it chose configure mode, so that a run from a timer tells what
// to fix.
struct ReasonCase
{
    // Also becomes the test's name suffix, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    // Runs when the INI file has just been removed, so a case that does nothing stands for a
    // missing file.
    std::function<void(const QString &iniPath)> prepare;
    const char *reason; // %1: the INI file's path
};

// GoogleTest prints parameters with this operator; the std::function member has no readable form
// of its own.
std::ostream &operator<<(std::ostream &os, const ReasonCase &c)
{
    return os << c.name;
}

class ConfigureModeReason : public BatchRun, public ::testing::WithParamInterface<ReasonCase>
{
};

TEST_P(ConfigureModeReason, MessageSaysWhyWithoutAnArgument)
{
    installTrovale(QByteArray());
    QFile::remove(trovale().iniPath());
    GetParam().prepare(trovale().iniPath());

    const ProcessResult result = runTrovale();

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    // The inner arg() puts the path into the reason first, then the outer one puts the finished
    // reason into the message, as in "weil die INI-Datei <path> fehlt".
    const QString expected = QStringLiteral("Fehler: Der Konfigurationsmodus braucht eine grafische Anzeige, es ist "
                                            "aber keine erreichbar (DISPLAY). Gewählt wurde er, weil %1.")
                                 .arg(QString::fromUtf8(GetParam().reason).arg(trovale().iniPath()));
    EXPECT_TRUE(QString::fromLocal8Bit(result.err).contains(expected)) << result.err.toStdString();
    EXPECT_FALSE(standinOwnsName());
}

// The unreadable case makes a folder at the INI path. Opening it as a file fails even for root,
// which permission bits would not ensure.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ConfigureModeReason,
    ::testing::Values(ReasonCase{"missingFile", [](const QString &) {}, "die INI-Datei %1 fehlt"},
                      ReasonCase{"noTarget",
                                 [](const QString &ini) {
                                     // Marks alone are no configuration: the file can be read and
                                     // has a [Groups] entry, but no [Settings] target.
                                     QFile file(ini);
                                     if (file.open(QIODevice::WriteOnly))
                                         file.write("[Groups]\nintern.ziel/de.test=3\n");
                                 },
                                 "in [Settings] von %1 kein Ziel steht"},
                      ReasonCase{"unreadable", [](const QString &ini) { QDir().mkpath(ini); },
                                 "die INI-Datei %1 nicht gelesen werden kann"}),
    [](const auto &info) { return std::string(info.param.name); });

// A run without a window, as from a timer or cron, ends with one line that
// says what it did, and nothing else: none of Qt's own warnings (no
// runtime folder, a display that does not answer).
struct HeadlessCase
{
    const char *name;
    QList<QPair<const char *, const char *>> set;
    QList<const char *> removed;
};

std::ostream &operator<<(std::ostream &os, const HeadlessCase &c)
{
    return os << c.name;
}

class HeadlessSummary : public BatchRun, public ::testing::WithParamInterface<HeadlessCase>
{
protected:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = trovaleEnvironment();
        // Variables are set before others are removed, so a name in both lists would end up
        // removed.
        for (const auto &[name, value] : GetParam().set)
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        for (const char *name : GetParam().removed)
            environment.remove(QString::fromLatin1(name));
        return environment;
    }
};

TEST_P(HeadlessSummary, RunEndsWithOneLineThatSaysWhatItCopied)
{
    fill("de.comp.os.linux", 3);
    fill("de.rec.bahn", 1);
    createGroup("intern.sammlung");
    createGroup("intern.archiv");
    startStandin();
    installTrovale("[Settings]\nintern.sammlung=de.comp.*\nintern.archiv=de.rec.*\n");

    const ProcessResult first = runTrovale({}, environment());
    ASSERT_TRUE(first.ok()) << first.describe().toStdString();
    // Compares the whole of standard error, so a single extra warning from Qt fails the test. The
    // numbers are 3 + 1 articles in two targets.
    EXPECT_EQ(first.err.toStdString(), "Trovale: 4 Artikel in 2 Ziele kopiert, 0 Paare übersprungen.\n");

    post("de.rec.bahn", article("de.rec.bahn", 2));
    const ProcessResult second = runTrovale({}, environment());
    ASSERT_TRUE(second.ok()) << second.describe().toStdString();
    // Only de.rec.bahn got a new article, so only its target counts, and the text changes to the
    // singular "1 Ziel".
    EXPECT_EQ(second.err.toStdString(), "Trovale: 1 Artikel in 1 Ziel kopiert, 0 Paare übersprungen.\n");
    EXPECT_EQ(store().group("intern.archiv").count, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HeadlessSummary,
    ::testing::Values(HeadlessCase{"cron", {}, {"QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}},
                      HeadlessCase{"timer", {{"QT_QPA_PLATFORM", "offscreen"}}, {}},
                      HeadlessCase{"displayThatDoesNotAnswer", {{"DISPLAY", ":4711"}},
                                   {"QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Skipped pairs are named first; the line still ends the run.
TEST_F(BatchRun, HeadlessSummaryCountsSkippedPairs)
{
    fill("de.test", 2);
    // Differs from de.test only in case, and de.* matches both. One of the two pairs is skipped;
    // the 2 articles in the summary show that de.test is the one copied.
    fill("de.Test", 1);
    createGroup("intern.ziel");
    startStandin();
    installTrovale("[Settings]\nintern.ziel=de.*\n");

    const ProcessResult result = runTrovale();

    // A skipped pair makes the exit code 1 although the other pair was copied.
    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_TRUE(result.err.contains("Ein Paar wurde übersprungen")) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith("\nTrovale: 2 Artikel in 1 Ziel kopiert, 1 Paar übersprungen.\n"))
        << result.err.toStdString();
}

TEST_F(BatchRun, NoIniFileMeansConfigureMode)
{
    installTrovale(QByteArray());
    QFile::remove(trovale().iniPath());

    const ProcessResult result = runTrovale();

    EXPECT_EQ(result.exitCode, 1) << result.describe().toStdString();
    EXPECT_TRUE(result.err.contains("Konfigurationsmodus")) << result.err.toStdString();
    // Configure mode that could not show its dialog must not leave a new INI file behind.
    EXPECT_FALSE(QFileInfo::exists(trovale().iniPath()));
}

} // namespace
