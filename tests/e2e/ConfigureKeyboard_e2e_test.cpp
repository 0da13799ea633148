#include "WindowTest.h"

#include <QThread>

namespace {

const QString DialogTitle = QStringLiteral("Trovale V1.3 von Kesselbrink konfigurieren");
const QString ChooserTitle = QStringLiteral("Tessarogruppe auswählen");
const QString QuestionTitle = QStringLiteral("Bestätigen");

const QByteArray Before = "[Settings]\nziel=de.a,de.b\n";

// One action of the dialog done with keys alone. A step is keys for
// xdotool, or a window to wait for until it has the keyboard ("=chooser",
// "=dialog", "=question"), or "=menu" for a popup menu to come up.
struct KeyboardCase
{
    const char *name;
    QStringList steps;
    QByteArray after;
};

void PrintTo(const KeyboardCase &keyboardCase, std::ostream *out)
{
    *out << keyboardCase.name;
}

class ConfigureKeyboard : public WindowTest, public ::testing::WithParamInterface<KeyboardCase>
{
};

// The lists and buttons are reached with Tab (the target list has the
// focus first; its speed buttons follow it, then the source list and its
// speed buttons), pressed with Space or Enter, and the lists take Insert,
// F2, Delete, the menu key and Shift+F10. Every case ends with Alt+O, OK
// from wherever the focus is (Enter on a focused speed button presses
// that button), which saves.
TEST_P(ConfigureKeyboard, ActionLeadsToTheFile)
{
    startWindowManager({"Openbox", "openbox", {QStringLiteral("--sm-disable")}});
    for (const char *group : {"de.a", "de.b", "de.c"})
        createGroup(group);
    startStandin();
    installTrovale(Before);
    startTrovaleOnXvfb({QStringLiteral("/cfg")});
    const QString dialog = waitForWindow(DialogTitle);
    ASSERT_FALSE(dialog.isEmpty()) << "no dialog";

    for (const QString &step : GetParam().steps) {
        if (step == QStringLiteral("=chooser"))
            ASSERT_FALSE(waitForWindow(ChooserTitle).isEmpty()) << "no chooser";
        else if (step == QStringLiteral("=question"))
            ASSERT_FALSE(waitForWindow(QuestionTitle).isEmpty()) << "no question";
        else if (step == QStringLiteral("=dialog"))
            waitForFocus(dialog);
        else if (step == QStringLiteral("=menu"))
            QThread::msleep(500);
        else
            key(step);
    }
    waitForFocus(dialog);
    key(QStringLiteral("alt+o"));

    ASSERT_TRUE(trovaleOnXvfb().waitForFinished(30'000)) << "trovale did not end";
    EXPECT_EQ(trovaleOnXvfb().exitCode(), 0);
    EXPECT_EQ(readIni(), GetParam().after);
}

// Tab from the target list to its first speed button; four Tabs reach the
// source list.
const QString ToNeu = QStringLiteral("Tab");
const QString ToSources = QStringLiteral("Tab Tab Tab Tab");

INSTANTIATE_TEST_SUITE_P(
    Actions, ConfigureKeyboard,
    ::testing::Values(
        KeyboardCase{"InsertAddsATarget",
                     {QStringLiteral("Insert"), QStringLiteral("=chooser"), QStringLiteral("End Return"),
                      QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.a,de.b\nde.c=\n"},
        KeyboardCase{"SpaceOnNeuAddsATarget",
                     {ToNeu, QStringLiteral("space"), QStringLiteral("=chooser"), QStringLiteral("End Return"),
                      QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.a,de.b\nde.c=\n"},
        KeyboardCase{"EnterOnNeuAddsATarget",
                     {ToNeu, QStringLiteral("Return"), QStringLiteral("=chooser"), QStringLiteral("End Return"),
                      QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.a,de.b\nde.c=\n"},
        // Nothing is chosen in a fresh chooser: Enter leaves it open.
        KeyboardCase{"EnterInAFreshChooserAddsNothing",
                     {QStringLiteral("Insert"), QStringLiteral("=chooser"), QStringLiteral("Return"),
                      QStringLiteral("=chooser"), QStringLiteral("Escape"), QStringLiteral("=dialog")},
                     Before},
        KeyboardCase{"F2RenamesATarget",
                     {QStringLiteral("Home F2"), QStringLiteral("=chooser"), QStringLiteral("Home Return"),
                      QStringLiteral("=dialog")},
                     "[Settings]\nde.a=de.a,de.b\n"},
        KeyboardCase{"DeleteRemovesATargetAfterTheQuestion",
                     {QStringLiteral("Home Delete"), QStringLiteral("=question"), QStringLiteral("Return"),
                      QStringLiteral("=dialog")},
                     ""},
        KeyboardCase{"InsertOnSourcesAddsAnExcludedGroup",
                     {QStringLiteral("Home"), ToSources, QStringLiteral("Insert"), QStringLiteral("=menu"),
                      QStringLiteral("o"), QStringLiteral("=chooser"), QStringLiteral("End Return"),
                      QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.a,de.b,;de.c\n"},
        KeyboardCase{"F2ReplacesASource",
                     {QStringLiteral("Home"), ToSources, QStringLiteral("Home F2"), QStringLiteral("=chooser"),
                      QStringLiteral("End Return"), QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.c,de.b\n"},
        KeyboardCase{"DeleteRemovesASource",
                     {QStringLiteral("Home"), ToSources, QStringLiteral("Home Delete")},
                     "[Settings]\nziel=de.b\n"},
        KeyboardCase{"MenuKeyOpensExtras",
                     {QStringLiteral("Home"), ToSources, QStringLiteral("Home Menu"), QStringLiteral("=menu"),
                      QStringLiteral("r"), QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.b,de.a\n"},
        KeyboardCase{"ShiftF10OpensExtras",
                     {QStringLiteral("Home"), ToSources, QStringLiteral("End shift+F10"), QStringLiteral("=menu"),
                      QStringLiteral("h"), QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.b,de.a\n"},
        KeyboardCase{"TabReachesExtras",
                     {QStringLiteral("Home"), ToSources, QStringLiteral("Home Tab Tab Tab Tab space"),
                      QStringLiteral("=menu"), QStringLiteral("r"), QStringLiteral("=dialog")},
                     "[Settings]\nziel=de.b,de.a\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
