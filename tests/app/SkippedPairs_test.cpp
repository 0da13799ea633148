/*
 * Checks the German text that tells the user which target and group pairs a run left out.
 * readableName is tried on its own with plain, binary and overlong names; SkippedPairs is then fed
 * refusals through add, and its message is checked through report. In that message the same
 * quoting is used for names and for the ini keys made from them.
 */
#include "app/SkippedPairs.h"

#include <gtest/gtest.h>

namespace {

struct ShownName
{
    const char *label;
    QByteArray name;
    QString shown;
};

// Lets GoogleTest print a failing case by its label instead of dumping the raw bytes of the name.
std::ostream &operator<<(std::ostream &os, const ShownName &c)
{
    return os << c.label;
}

class ReadableName : public ::testing::TestWithParam<ShownName>
{
};

TEST_P(ReadableName, ShowsEveryByteVisibly)
{
    EXPECT_EQ(readableName(GetParam().name), GetParam().shown);
}

// The name with a zero byte needs its length given, as a plain literal would end at the zero. A
// backslash is doubled so that a typed "\n" and a real line break look different. Of 300 bytes the
// first 200 are shown, followed by an ellipsis and the full length.
INSTANTIATE_TEST_SUITE_P(
    Names, ReadableName,
    ::testing::Values(
        ShownName{"plain", "de.test", QStringLiteral("„de.test“")},
        ShownName{"empty", "", QStringLiteral("„“")},
        ShownName{"lineBreaks", "de.x\r\n[Settings]", QStringLiteral("„de.x\\r\\n[Settings]“")},
        ShownName{"nul", QByteArray("de.x\0y", 6), QStringLiteral("„de.x\\0y“")},
        ShownName{"tabAtTheEnd", "de.x\t", QStringLiteral("„de.x\\t“")},
        ShownName{"escape", "de.\x1b[2J", QStringLiteral("„de.\\x1b[2J“")},
        ShownName{"delete", "de.\x7f", QStringLiteral("„de.\\x7f“")},
        ShownName{"backslash", "de.a\\n", QStringLiteral("„de.a\\\\n“")},
        ShownName{"utf8", "de.\xc3\x84rger", QStringLiteral("„de.Ärger“")},
        ShownName{"notUtf8", "de.\xff\xfe\x01", QStringLiteral("„de.\\xff\\xfe\\x01“")},
        ShownName{"long", QByteArray(300, 'x'), QStringLiteral("„%1…“ (300 Bytes)").arg(QString(200, u'x'))}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SkippedPairs, ReportNamesEachPairWithItsReason)
{
    SkippedPairs skipped;
    skipped.add("ziel", "de.x\n", MarkKeyRefusal{IniRefusal::LineBreak, {}, {}});
    // IniRefusal::None marks a key that could be stored but already belongs to the pair named
    // here; de.test and de.Test differ in letter case alone.
    skipped.add("ziel", "de.test", MarkKeyRefusal{IniRefusal::None, "ziel", "de.Test"});
    // Repeats the first pair: three calls to add, but the report counts two pairs and names this
    // one once.
    skipped.add("ziel", "de.x\n", MarkKeyRefusal{IniRefusal::LineBreak, {}, {}});

    EXPECT_EQ(skipped.report(QStringLiteral("/opt/trovale/trovale.ini")),
              QStringLiteral("2 Paare wurden übersprungen: nichts davon kopiert, keine Kopiermarke in "
                             "/opt/trovale/trovale.ini geschrieben.\n"
                             "Ziel „ziel“, Gruppe „de.x\\n“: die INI-Datei kann den Schlüssel „ziel/de.x\\n“ "
                             "nicht speichern: er enthält einen Zeilenumbruch.\n"
                             "Ziel „ziel“, Gruppe „de.test“: die INI-Datei nimmt den Schlüssel „ziel/de.test“ "
                             "für den von Ziel „ziel“, Gruppe „de.Test“ (Groß- und Kleinschreibung oder ein "
                             "„/“ im Namen).\n"
                             "Alle anderen Paare wurden kopiert."));
}

TEST(SkippedPairs, EveryRefusedKeyHasItsReason)
{
    const struct
    {
        IniRefusal fault;
        const char *reason;
    } cases[] = {
        {IniRefusal::Empty, "er ist leer"},
        {IniRefusal::LineBreak, "er enthält einen Zeilenumbruch"},
        {IniRefusal::Nul, "er enthält ein Nullzeichen"},
        {IniRefusal::EqualsSign, "er enthält ein Gleichheitszeichen"},
        {IniRefusal::LeadingBracket, "er beginnt mit einer eckigen Klammer"},
        {IniRefusal::LeadingSemicolon, "er beginnt mit einem Semikolon"},
        {IniRefusal::OuterBlanks, "er beginnt oder endet mit Leerraum"},
    };
    for (const auto &c : cases) {
        // A fresh object for each fault keeps the message in its singular form, "Ein Paar".
        SkippedPairs skipped;
        skipped.add("z", "g", MarkKeyRefusal{c.fault, {}, {}});
        const QString report = skipped.report(QStringLiteral("/t.ini"));
        EXPECT_TRUE(report.startsWith(QStringLiteral("Ein Paar wurde übersprungen: "))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("„z/g“ nicht speichern: %1.\n").arg(QString::fromUtf8(c.reason))))
            << report.toStdString();
    }
}

// A name holding "%1" or "%2" stays as it is: the message is not built by
// formatting the names in twice.
TEST(SkippedPairs, PlaceholdersInNamesAreNotFilledIn)
{
    SkippedPairs skipped;
    // The two targets differ in letter case alone, so both names appear in one sentence, each with
    // its placeholder intact.
    skipped.add("ziel%1", "de.%2", MarkKeyRefusal{IniRefusal::None, "Ziel%1", "de.%2"});
    EXPECT_TRUE(skipped.report(QStringLiteral("/t.ini"))
                    .contains(QStringLiteral("Ziel „ziel%1“, Gruppe „de.%2“: die INI-Datei nimmt den Schlüssel "
                                             "„ziel%1/de.%2“ für den von Ziel „Ziel%1“, Gruppe „de.%2“")));
}

} // namespace
