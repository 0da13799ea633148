/*
 * Checks that an internal error shows one message box and ends the process with exit code 1, and
 * that the group and article routines end this way when called in the wrong state. Because the
 * process ends, each call runs in a child process as a death test, and its standard error is
 * compared with a pattern. The server used here reports its calls on the same stream, so a call
 * made too early spoils the match. Code placed after the call prints "weiter" and thereby shows if
 * the routine ever returns.
 */
#include "client/InternalError.h"

#include "client/ArticleCopy.h"
#include "client/GroupAccess.h"
#include "client/WalkState.h"
#include "platform/MessageBoxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// The box as the standard-error boxes write it, and nothing else: neither a
// server call nor anything the caller would do afterwards.
std::string onlyTheBox(const char *text)
{
    // The pattern is anchored at both ends, so it has to cover the whole output. The text is used
    // as a regular expression, which means that a message with special characters would need
    // escaping.
    return std::string("^Ambrel V1.1 by Kesselbrink\n") + text + "\n$";
}

// Every call it gets shows up on standard error, so a call made before or
// after the box spoils the expected output.
class LoudServer : public NewsServer
{
public:
    qint32 NewsGrpCount() override { return said("NewsGrpCount"); }
    QByteArray NewsGrpName(qint32) override { return QByteArray::number(said("NewsGrpName")); }
    qint32 NewsGrpOpen(const QByteArray &) override { return said("NewsGrpOpen"); }
    qint32 NewsArtNoMin(qint32) override { return said("NewsArtNoMin"); }
    qint32 NewsArtNoMax(qint32) override { return said("NewsArtNoMax"); }
    QByteArray NewsArtText(qint32, qint32) override { return QByteArray::number(said("NewsArtText")); }
    void NewsImport(const QByteArray &, const QByteArray &, bool, bool) override { said("NewsImport"); }
    void NewsGrpClose(qint32) override { said("NewsGrpClose"); }

private:
    // Returns a valid value instead of failing, so a routine that wrongly calls the server runs on
    // and its further calls become visible too.
    static qint32 said(const char *call)
    {
        std::fprintf(stderr, "server: %s\n", call);
        return 1;
    }
};

// Writes the icon too, so that the box's kind is seen in the dead process's output.
class IconBoxes : public MessageBoxes
{
public:
    void show(Icon icon, const QString &caption, const QString &text) override
    {
        std::fprintf(stderr, "icon %d\n%s\n%s\n", static_cast<int>(icon),
                     caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    }
    bool confirm(const QString &, const QString &) override { return false; }
};

class InternalErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // In this style the child starts the test program afresh and runs the chosen test up to
        // the death statement. SetUp and the lines before EXPECT_EXIT are therefore executed in
        // the child as well.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        resetWalkState();
    }
    void TearDown() override { resetWalkState(); }
};

// The error routine must not return to its caller. If it did, the statement would run to its end
// and the death test would fail for that reason alone.
TEST_F(InternalErrorTest, showsTheBoxAndEndsWithExitCodeOne)
{
    EXPECT_EXIT(
        {
            internerFehler(QStringLiteral("Interner Fehler: Probe"));
            std::fputs("weiter\n", stderr);
        },
        ::testing::ExitedWithCode(1), onlyTheBox("Interner Fehler: Probe"));
}

TEST_F(InternalErrorTest, boxHasNoIcon)
{
    // The replacement boxes are set inside the statement, so they exist only in the child and the
    // parent has nothing to restore.
    EXPECT_EXIT(
        {
            IconBoxes boxes;
            setMessageBoxes(&boxes);
            internerFehler(QStringLiteral("Probe"));
        },
        ::testing::ExitedWithCode(1), "^icon 0\nAmbrel V1.1 by Kesselbrink\nProbe\n$");
}

TEST_F(InternalErrorTest, writtenOutputIsNotLost)
{
    // The pattern is not anchored, since it matters only that the buffered line arrives, not where
    // it stands relative to the box.
    EXPECT_EXIT(
        {
            // Standard output into the captured standard error, fully
            // buffered: only a flush gets it out before the process ends.
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            std::fputs("bisher gelaufen\n", stdout);
            internerFehler(QStringLiteral("Probe"));
        },
        ::testing::ExitedWithCode(1), "bisher gelaufen\n");
}

struct WrongState
{
    const char *name;
    bool gruppeOffen;
    qint32 artikelNr;
    // Stored as a function so that the call happens only in the child, after the state has been
    // set there.
    std::function<void()> call;
    const char *text;
};

void PrintTo(const WrongState &c, std::ostream *out)
{
    *out << c.name;
}

class RoutineInWrongState : public InternalErrorTest,
                            public ::testing::WithParamInterface<WrongState>
{
};

TEST_P(RoutineInWrongState, endsTheProcessBeforeAnyServerCall)
{
    const WrongState &c = GetParam();
    // Name, handle and article text are filled in plausibly, so that GruppeOffen and ArtikelNr
    // alone decide the outcome.
    GruppenName = "de.test";
    GruppenHandle = 1;
    Artikel = "Message-ID: <1.2>\r\n\r\nx\r\n";
    EXPECT_EXIT(
        {
            Server = std::make_unique<LoudServer>();
            GruppeOffen = c.gruppeOffen;
            ArtikelNr = c.artikelNr;
            c.call();
            std::fputs("weiter\n", stderr);
        },
        ::testing::ExitedWithCode(1), onlyTheBox(c.text));
}

// SpeichereArtikelKopie checks the group before the article: with neither present, or with article
// 3 but no open group, the message names the group. Only an open group with -1 leads to the
// message about the missing article, and a prefix makes no difference. The literals are split
// after \xb6 because the following f is a hexadecimal digit and would otherwise be read as part of
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Routines, RoutineInWrongState,
    ::testing::Values(
        WrongState{"oeffneGruppeTwice", true, -1, [] { OeffneGruppe(); },
                   "Interner Fehler: Versuch, eine Gruppe mehrfach zu \xc3\xb6" "ffnen!"},
        WrongState{"ladeArtikelWithoutGroup", false, -1, [] { LadeArtikel(1); },
                   "Interner Fehler: Gruppe ist nicht ge\xc3\xb6" "ffnet, aber \"LadeArtikel\" "
                   "wurde aufgerufen!"},
        WrongState{"speichereWithoutGroup", false, -1,
                   [] { SpeichereArtikelKopie("alt.ziel", QByteArray()); },
                   "Interner Fehler: Gruppe ist nicht ge\xc3\xb6" "ffnet, aber "
                   "\"SpeichereArtikelKopie\" wurde aufgerufen!"},
        WrongState{"speichereWithoutGroupButWithArticle", false, 3,
                   [] { SpeichereArtikelKopie("alt.ziel", "2-"); },
                   "Interner Fehler: Gruppe ist nicht ge\xc3\xb6" "ffnet, aber "
                   "\"SpeichereArtikelKopie\" wurde aufgerufen!"},
        WrongState{"speichereWithoutArticle", true, -1,
                   [] { SpeichereArtikelKopie("alt.ziel", QByteArray()); },
                   "Interner Fehler: Kein Artikel geladen, aber \"SpeichereArtikelKopie\" "
                   "wurde aufgerufen!"},
        WrongState{"speichereWithoutArticleWithPrefix", true, -1,
                   [] { SpeichereArtikelKopie("alt.ziel", "2-"); },
                   "Interner Fehler: Kein Artikel geladen, aber \"SpeichereArtikelKopie\" "
                   "wurde aufgerufen!"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
