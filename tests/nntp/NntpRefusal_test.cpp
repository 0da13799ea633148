/*
 * Pins down how a refusing reply of the news server becomes an error the user can act on. Each
 * table row holds a command, the reply to it, and the full German text and error kind expected
 * from refusal(). One parameterized test runs over the rows, so covering another server message
 * takes a new row and no new code.
 */
#include "NntpRefusal.h"

#include <gtest/gtest.h>

namespace {
// One row of the table: the first three fields lead to the call, the last two are the expected
// outcome.
struct RefusalCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    // The command as the message repeats it. It may carry its argument, as in "GROUP de.nix", or
    // stand alone, as "AUTHINFO PASS" does.
    const char *command;
    // Status code first, then the server's words without the code; the message joins them again,
    // as in "411 No such group de.nix".
    NntpReply reply;
    // The whole message including the advice, not an excerpt, so changing the wording in the
    // program means changing it here too.
    const char *text;
    AppError::Kind kind;
};

// GoogleTest prints a parameter through this operator; without it a failing case would show up as
// raw bytes.
std::ostream &operator<<(std::ostream &os, const RefusalCase &c)
{
    return os << c.name;
}

// Empty because the cases share no state; it only ties the test to its parameter type.
class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(Refusal, NamesCommandCodeWordsAndTheSettingToChange)
{
    // The command is decoded as UTF-8, while the reply's words go in as the server sent them. In
    // latin1Words the single byte E4, not valid UTF-8 on its own, must still come out as "ä".
    const AppError error = refusal(QString::fromUtf8(GetParam().command), GetParam().reply);
    EXPECT_EQ(error.text(), QString::fromUtf8(GetParam().text));
    // The kind is checked apart from the text because the words alone do not show it: noGroup and
    // unwantedGroup both advise creating the group, yet only the first is UnknownGroup.
    EXPECT_EQ(error.kind(), GetParam().kind);
}

using Kind = AppError::Kind;

// The code alone does not settle the advice. Five rows carry 437 and need four different hints,
// chosen by the words: "Too old" leads to artcutoff, "bigger than local limit" and "exceeds local
// limit" both to maxartsize, "Unwanted newsgroup" to creating or opening the group, "Unapproved"
// to its moderation. The same hint can also follow from different codes: 441 "too far in the past"
// ends in the artcutoff advice as well. The last row matches no hint, so its text stops after the
// server's words, without even a full stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"noGroup", "GROUP de.nix", {411, "No such group de.nix"},
                    "Der Newsserver lehnt GROUP de.nix ab: 411 No such group de.nix. Die Gruppe auf dem Server "
                    "anlegen (INN: ctlinnd newgroup NAME).",
                    Kind::UnknownGroup},
        RefusalCase{"tooOld", "POST <1@x>", {441, "Article posted too far in the past (check still done)"},
                    "Der Newsserver lehnt POST <1@x> ab: 441 Article posted too far in the past (check still "
                    "done). In inn.conf artcutoff: 0 setzen, damit alte Artikel angenommen werden.",
                    Kind::Failed},
        RefusalCase{"tooBig", "IHAVE <1@x>", {437, "Article is bigger than local limit of 1000000 bytes"},
                    "Der Newsserver lehnt IHAVE <1@x> ab: 437 Article is bigger than local limit of 1000000 "
                    "bytes. In inn.conf maxartsize: 0 und localmaxartsize: 0 setzen.",
                    Kind::Failed},
        RefusalCase{"tooOldForInnd", "IHAVE <1@x>", {437, "Too old -- \"Mon, 1 Jun 2020 10:00:00 +0000\""},
                    "Der Newsserver lehnt IHAVE <1@x> ab: 437 Too old -- \"Mon, 1 Jun 2020 10:00:00 +0000\". In "
                    "inn.conf artcutoff: 0 setzen, damit alte Artikel angenommen werden.",
                    Kind::Failed},
        RefusalCase{"tooBigForInnd", "IHAVE <1@x>", {437, "Article of 3001 bytes exceeds local limit of 1000 bytes"},
                    "Der Newsserver lehnt IHAVE <1@x> ab: 437 Article of 3001 bytes exceeds local limit of 1000 "
                    "bytes. In inn.conf maxartsize: 0 und localmaxartsize: 0 setzen.",
                    Kind::Failed},
        RefusalCase{"unwantedGroup", "IHAVE <1@x>", {437, "Unwanted newsgroup \"de.nix\""},
                    "Der Newsserver lehnt IHAVE <1@x> ab: 437 Unwanted newsgroup \"de.nix\". Die Zielgruppe auf "
                    "dem Server anlegen (INN: ctlinnd newgroup NAME) oder, wo es sie gibt, für Artikel öffnen (INN: "
                    "ctlinnd changegroup NAME y).",
                    Kind::Failed},
        RefusalCase{"moderated", "IHAVE <1@x>", {437, "Unapproved for \"de.mod\""},
                    "Der Newsserver lehnt IHAVE <1@x> ab: 437 Unapproved for \"de.mod\". Die Zielgruppe ist "
                    "moderiert; INN: ctlinnd changegroup NAME y.",
                    Kind::Failed},
        RefusalCase{"noPostingToGroup", "POST <1@x>", {441, "Postings to \"de.n\" are not allowed here"},
                    "Der Newsserver lehnt POST <1@x> ab: 441 Postings to \"de.n\" are not allowed here. Die "
                    "Zielgruppe nimmt keine Artikel von Lesern an; INN: ctlinnd changegroup NAME y.",
                    Kind::Failed},
        RefusalCase{"noValidGroupForPost", "POST <1@x>", {441, "No valid newsgroups in \"de.nix\""},
                    "Der Newsserver lehnt POST <1@x> ab: 441 No valid newsgroups in \"de.nix\". Die Zielgruppe "
                    "auf dem Server anlegen (INN: ctlinnd newgroup NAME).",
                    Kind::Failed},
        RefusalCase{"lineTooLong", "POST <1@x>", {441, "Line 10 too long"},
                    "Der Newsserver lehnt POST <1@x> ab: 441 Line 10 too long. POST begrenzt die Zeilenlänge; "
                    "in der Konfiguration der Brücke store = ihave wählen.",
                    Kind::Failed},
        RefusalCase{"notAPeer", "IHAVE <1@x>", {480, "IHAVE command disabled by administrator"},
                    "Der Newsserver lehnt IHAVE <1@x> ab: 480 IHAVE command disabled by administrator. Der "
                    "Server muss den Rechner der Brücke als Peer annehmen (INN: incoming.conf), oder die Brücke "
                    "speichert mit store = post.",
                    Kind::Failed},
        RefusalCase{"wrongPassword", "AUTHINFO PASS", {481, "Authentication failed"},
                    "Der Newsserver lehnt AUTHINFO PASS ab: 481 Authentication failed. Benutzer und Passwort in "
                    "der Konfiguration der Brücke prüfen.",
                    Kind::Failed},
        RefusalCase{"latin1Words", "ARTICLE 3 in de.test", {503, "Fehler \xe4"},
                    "Der Newsserver lehnt ARTICLE 3 in de.test ab: 503 Fehler ä", Kind::Failed}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
