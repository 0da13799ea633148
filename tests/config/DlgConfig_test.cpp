/*
 * Checks the configuration dialog in two ways: its form is compared with fixed names, captions and
 * rectangles, and its ways of closing are judged by the bytes left in an INI file. The file tests
 * prepare the target table, bind an IniFile to a path in a temporary directory and register a
 * callback with whenModal before they call ZeigeKonfiguration, because that call blocks until the
 * callback has closed the dialog. Message boxes are collected in boxes.shown, and their answers
 * are queued beforehand.
 */
#include "DlgConfigFixture.h"

#include "config/DlgChooseTessaroGroup.h"
#include "config/DlgConfig.h"
#include "ini/IniFile.h"
#include "platform/Error.h"
#include "support/ModalHelper.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// ---- the form -------------------------------------------------------------------

struct ControlCase
{
    const char *name;
    const char *className;
    // Compared only for buttons and labels; the frame and the two lists leave it empty.
    QString caption;
    QRect geometry; // in the parent's coordinates
};

class FormControlTest : public DlgConfigTest, public ::testing::WithParamInterface<ControlCase>
{
};

// The body runs once for each table row. Which checks apply follows from the casts, so one body
// serves the frame, labels, buttons and lists.
TEST_P(FormControlTest, ControlHasItsNameKindAndPlace)
{
    const ControlCase &c = GetParam();
    // The dialog is built but not shown, so the values read below are those present after
    // construction.
    TDlgConfig d;
    // The search is recursive: it finds controls on the panel as well as those directly on the
    // dialog, such as butOK.
    auto *control = d.findChild<QWidget *>(QLatin1String(c.name));
    ASSERT_NE(control, nullptr);
    // This is the exact class, not a base: a plain QListWidget in place of ListBox would fail
    // here, although the cast further down would accept it.
    EXPECT_STREQ(control->metaObject()->className(), c.className);
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        EXPECT_EQ(button->text(), c.caption);
    }
    if (auto *label = qobject_cast<QLabel *>(control)) {
        EXPECT_EQ(label->text(), c.caption);
        // Only the corner is compared for a label. The width and height in its table row, such as
        // 53 by 13 for Label1, are not checked.
        EXPECT_EQ(label->pos(), c.geometry.topLeft());
    } else {
        EXPECT_EQ(control->geometry(), c.geometry);
    }
    // Reached by Tab, never by a click, which leaves the focus where it was;
    // a screen reader names it by its caption.
    if (qobject_cast<QToolButton *>(control)) {
        EXPECT_EQ(control->focusPolicy(), Qt::TabFocus);
        EXPECT_EQ(control->accessibleName(), c.caption);
    }
    if (auto *list = qobject_cast<QListWidget *>(control)) {
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    }
}

// The last argument turns the control's name into the test's suffix, so names must be unique and
// made of characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Controls, FormControlTest,
    ::testing::Values(ControlCase{"Panel1", "QFrame", {}, {12, 10, 426, 284}},
                      ControlCase{"Label1", "QLabel", QStringLiteral("Zielgruppe:"), {11, 11, 53, 13}},
                      ControlCase{"Label2", "QLabel", QStringLiteral("Quellgruppe(n):"), {196, 11, 72, 13}},
                      ControlCase{"butNeu", "QToolButton", QStringLiteral("Neu"), {11, 31, 55, 20}},
                      ControlCase{"butEdit", "QToolButton", QStringLiteral("Edit"), {66, 31, 46, 20}},
                      ControlCase{"butDel", "QToolButton", QStringLiteral("Löschen"), {112, 31, 66, 20}},
                      ControlCase{"butNeu2", "QToolButton", QStringLiteral("Neu"), {194, 31, 50, 20}},
                      ControlCase{"butEdit2", "QToolButton", QStringLiteral("Edit"), {245, 31, 40, 20}},
                      ControlCase{"butDel2", "QToolButton", QStringLiteral("Löschen"), {286, 31, 62, 20}},
                      ControlCase{"butExtra2", "QToolButton", QStringLiteral("Extras"), {349, 31, 60, 20}},
                      ControlCase{"lb", "ListBox", {}, {11, 54, 167, 215}},
                      ControlCase{"lb2", "ListBox", {}, {194, 55, 216, 215}},
                      ControlCase{"butOK", "QPushButton", QStringLiteral("&OK"), {216, 305, 105, 28}},
                      ControlCase{
                          "butAbbruch", "QPushButton", QStringLiteral("Abbruch"), {334, 305, 105, 28}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DlgConfigTest, FormIsFixedWithCaptionMenusAndTabOrder)
{
    // One target with one source is the least that lets a row be chosen in both lists further
    // down.
    setZiele({{"de.all", {"de.test"}}});
    TDlgConfig &d = open();
    clickRow(d.lb, 0);
    EXPECT_EQ(d.objectName(), QStringLiteral("DlgConfig"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Trovale V1.3 von Kesselbrink konfigurieren"));
    EXPECT_EQ(d.size(), QSize(448, 342));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_TRUE(d.butOK->isDefault());

    // Each menu entry is flattened to "name=text", so one list comparison covers order, object
    // names and captions together. A separator has no caption to show and is written as "-", which
    // gives "N1=-".
    QStringList neu, extras;
    for (QAction *item : d.popNeu2->actions())
        neu << item->objectName() + QLatin1Char('=') + item->text();
    for (QAction *item : d.popExtras->actions())
        extras << item->objectName() + QLatin1Char('=')
                + (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(neu,
              (QStringList{QStringLiteral("NeueGruppe1=Neue &Gruppe"),
                           QStringLiteral("NeueHierarchie1=Neue &Hierarchie"),
                           QStringLiteral("ohneGruppe1=&ohne Gruppe"),
                           QStringLiteral("ohneHierarchie1=ohne H&ierarchie")}));
    EXPECT_EQ(
        extras,
        (QStringList{QStringLiteral("mnuHoch=Eintrag &hoch"), QStringLiteral("mnuRunter=Eintrag &runter"),
                     QStringLiteral("N1=-"), QStringLiteral("mnuHShow=&Anzeige der Gruppen in Hierarchie"),
                     QStringLiteral("mnuH2G=&Hierarchie in Gruppen wandeln"),
                     QStringLiteral("mnuG2H=Einzelgruppe(n) in Hierarchie wandeln")}));

    // With a target and a source chosen every control is enabled: Tab
    // visits each list and then its speed buttons, then OK and Abbruch.
    clickRow(d.lb2, 0);
    // The walk starts on the first list, which is therefore expected as the last stop and not the
    // first.
    d.lb->setFocus();
    QStringList visited;
    // Eleven steps make one full round: ten other controls and then lb again. An additional tab
    // stop, or a disabled control, would shift the names and fail the comparison.
    for (int i = 0; i < 11; ++i) {
        // The key goes to whichever widget holds the focus at that moment, so each step continues
        // from where the previous one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, QStringLiteral("butNeu butEdit butDel lb2 butNeu2 butEdit2 butDel2 butExtra2 butOK "
                                      "butAbbruch lb")
                           .split(QLatin1Char(' ')));
}

// ---- opening and closing ----------------------------------------------------------

const QByteArray Before
    = "; Trovale\r\n[Settings]\r\nalt.ziel=alt.quelle\r\n[Groups]\r\nde.all/de.test=5\r\n";

// The table written after OK: [Settings] erased, then added anew at the end.
const QByteArray Saved = "; Trovale\r\n[Groups]\r\nde.all/de.test=5\r\n[Settings]\r\n"
                         "de.all=de.test,;de.comp.x,de.comp.*\r\nleer=\r\n";

// A file that cannot be opened reads as "<missing>", which keeps "never created" apart from
// "created but empty".
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The bytes are written without text translation, so CR LF stays as given. The file is closed when
// the function returns, before an IniFile is made for it. A failed ASSERT leaves only this helper,
// not the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct CloseCase
{
    const char *name;
    // Runs while the dialog is open and has to end it, since ZeigeKonfiguration returns only after
    // that.
    std::function<void(TDlgConfig *)> close;
    bool saves;
};

class CloseDialogTest : public DlgConfigTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseDialogTest, OnlyOkWritesTheTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trovale.ini"));
    // The old file has a [Settings] line that a save must drop and a [Groups] section that it must
    // keep.
    writeBytes(path, Before);
    // Sources are joined with commas and keep their leading ";", so the first target becomes
    // "de.all=de.test,;de.comp.x,de.comp.*". The second has no sources and still gets its line,
    // "leer=".
    setZiele({{"de.all", {"de.test", ";de.comp.x", "de.comp.*"}}, {"leer", {}}});
    IniFile ini(path);

    // Without this flag the cases that save nothing would also pass if the dialog had never
    // appeared, because the file would be unchanged then too.
    bool ran = false;
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<TDlgConfig *>(modal);
        if (!d) {
            // Some other modal window is reported and closed here, so that the blocked call can
            // return and the test ends with a failure.
            ADD_FAILURE() << "not the configuration dialog";
            modal->close();
            return;
        }
        ran = true;
        GetParam().close(d);
    });
    ZeigeKonfiguration(ini);
    EXPECT_TRUE(ran);
    EXPECT_EQ(readBytes(path), GetParam().saves ? Saved : Before);
}

// Sends the key to the given list and not to the dialog, so the cases also cover how the list
// treats Enter and Escape.
void pressIn(QWidget *widget, Qt::Key key)
{
    widget->setFocus();
    QTest::keyClick(widget, key);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseDialogTest,
    ::testing::Values(CloseCase{"Ok", [](TDlgConfig *d) { d->butOK->click(); }, true},
                      CloseCase{"EnterInTargets", [](TDlgConfig *d) { pressIn(d->lb, Qt::Key_Return); },
                                true},
                      CloseCase{"EnterInSources",
                                [](TDlgConfig *d) {
                                    // A target is chosen first, so the key reaches the second list
                                    // in the state it has with a target selected.
                                    DlgConfigTest::clickRow(d->lb, 0);
                                    // Key_Enter is the keypad's key and Key_Return the main one;
                                    // each of the two is used in one of the lists.
                                    pressIn(d->lb2, Qt::Key_Enter);
                                },
                                true},
                      CloseCase{"Abbruch", [](TDlgConfig *d) { d->butAbbruch->click(); }, false},
                      CloseCase{"Escape", [](TDlgConfig *d) { pressIn(d->lb, Qt::Key_Escape); }, false},
                      CloseCase{"CloseBox", [](TDlgConfig *d) { d->close(); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Changes made in the dialog reach the file with OK, and only then.
TEST_F(DlgConfigTest, ChangesAreSavedWithOkOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trovale.ini"));
    // Both rounds use the same path, so the cancelled one must come first: after the OK round the
    // file would exist and "<missing>" could no longer be expected.
    for (const bool ok : {false, true}) {
        // The table is filled anew in each round, so nothing left by the first can count in the
        // second.
        setZiele({{"de.all", {"de.test"}}});
        IniFile ini(path);
        whenModal([this, ok](QWidget *modal) {
            auto *d = qobject_cast<TDlgConfig *>(modal);
            ASSERT_NE(d, nullptr);
            clickRow(d->lb, 0);
            clickRow(d->lb2, 0);
            // Takes away the only source of de.all, which is why its saved line ends at the equals
            // sign.
            click(d->butDel2);
            // The button opens the group chooser, itself modal, so its answer is arranged around
            // the click. The accepted name becomes a second target without sources.
            throughChooser([&] { click(d->butNeu); }, ChooserAnswer::ok_(QStringLiteral("intern.archiv")));
            (ok ? d->butOK : d->butAbbruch)->click();
        });
        ZeigeKonfiguration(ini);
        // A newly created file gets plain line feeds, whereas the tests that start from Before
        // expect its CR LF endings to be kept.
        EXPECT_EQ(readBytes(path),
                  ok ? QByteArray("[Settings]\nde.all=\nintern.archiv=\n") : QByteArray("<missing>"));
    }
}

// No target is set up here. The [Settings] heading has to disappear along with its lines, while
// the comment line and [Groups] stay as they were.
TEST_F(DlgConfigTest, EmptyTableSavesEmptySettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trovale.ini"));
    writeBytes(path, Before);
    IniFile ini(path);
    whenModal([](QWidget *modal) { qobject_cast<TDlgConfig *>(modal)->butOK->click(); });
    ZeigeKonfiguration(ini);
    EXPECT_EQ(readBytes(path), QByteArray("; Trovale\r\n[Groups]\r\nde.all/de.test=5\r\n"));
}

// ---- OK with a table the file cannot hold ---------------------------------------------

struct RefusedCase
{
    const char *name;
    // Each case holds one bad target next to de.all with the source de.test. Deleting the bad row
    // therefore leaves the same table, and one expected file fits all cases.
    std::vector<ZielDef> ziele;
    int row;        // the row named and selected
    QString reason; // the end of the message's first sentence and the reason
};

class RefusedTableTest : public DlgConfigTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// OK names the first target that cannot be stored and why, keeps the dialog
// open with that row selected and leaves the file as it was; once the row
// is deleted, OK stores the rest.
TEST_P(RefusedTableTest, OkNamesTheTargetAndKeepsTheDialogOpen)
{
    const RefusedCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trovale.ini"));
    writeBytes(path, Before);
    Ziele.clear();
    // The table owns its source lists through unique_ptr, so each row gets a new list built from
    // the case's data.
    for (const ZielDef &ziel : c.ziele)
        Ziele.push_back({ziel.name, std::make_unique<SourceList>(ziel.quellen)});
    IniFile ini(path);

    bool ran = false;
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<TDlgConfig *>(modal);
        ASSERT_NE(d, nullptr);
        ran = true;
        // The first row is selected before OK, so in the cases that expect row 1 the selection
        // must have been moved by the refusal itself.
        clickRow(d->lb, 0);
        d->butOK->click();

        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(readBytes(path), Before);
        EXPECT_EQ(selectedRow(d->lb), c.row);
        // An enabled button shows that the dialog took the new selection into account; the
        // deletion below needs it as well.
        EXPECT_TRUE(d->butDel->isEnabled());
        // A plain condition guards the index instead of an ASSERT, which would leave the callback
        // before the steps that close the dialog.
        if (boxes.shown.size() == 1) {
            EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
            EXPECT_EQ(boxes.shown[0].caption, QStringLiteral("Trovale"));
            // The case gives only the beginning of the message, so any text after it is left
            // unchecked.
            EXPECT_TRUE(boxes.shown[0].text.startsWith(c.reason)) << boxes.shown[0].text.toStdString();
        } else {
            ADD_FAILURE() << "boxes shown: " << boxes.shown.size();
        }

        // The answer must be queued before the click, because the delete question is asked during
        // it. The click removes the row the refusal selected, so no row is chosen again here.
        boxes.nextAnswers.append(true);
        click(d->butDel);
        d->butOK->click();
    });
    ZeigeKonfiguration(ini);
    EXPECT_TRUE(ran);
    // One box is the refusal and the other the delete question; the second OK must not add a
    // third.
    EXPECT_EQ(boxes.shown.size(), 2) << "the delete question";
    EXPECT_EQ(readBytes(path), QByteArray("; Trovale\r\n[Groups]\r\nde.all/de.test=5\r\n[Settings]\r\n"
                                          "de.all=de.test\r\n"));
}

// The row field counts from 0 and the message from 1, so row 1 is reported as "Zeile 2". The
// source with the NUL is built with an explicit length of 3, since without it the text would end
// after the "a".
INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedTableTest,
    ::testing::Values(
        RefusedCase{"EmptyName",
                    {{"de.all", {"de.test"}}, {"", {"x"}}},
                    1,
                    QStringLiteral("Die Zielgruppe \"\" (Zeile 2) kann nicht gespeichert werden. "
                                   "Der Name ist leer.")},
        RefusedCase{"EqualsSign",
                    {{"zz=bad", {}}, {"de.all", {"de.test"}}},
                    0,
                    QStringLiteral("Die Zielgruppe \"zz=bad\" (Zeile 1) kann nicht gespeichert werden. "
                                   "Der Name enthält ein Gleichheitszeichen.")},
        RefusedCase{"LeadingBracket",
                    {{"de.all", {"de.test"}}, {"[x]", {}}},
                    1,
                    QStringLiteral("Die Zielgruppe \"[x]\" (Zeile 2) kann nicht gespeichert werden. "
                                   "Der Name beginnt mit einer eckigen Klammer.")},
        RefusedCase{"LeadingSemicolon",
                    {{"de.all", {"de.test"}}, {";x", {}}},
                    1,
                    QStringLiteral("Die Zielgruppe \";x\" (Zeile 2) kann nicht gespeichert werden. "
                                   "Der Name beginnt mit einem Semikolon.")},
        RefusedCase{"OuterBlank",
                    {{"de.all", {"de.test"}}, {"x ", {}}},
                    1,
                    QStringLiteral("Die Zielgruppe \"x \" (Zeile 2) kann nicht gespeichert werden. "
                                   "Der Name beginnt oder endet mit Leerraum.")},
        RefusedCase{"LineBreakInName",
                    {{"de.all", {"de.test"}}, {"a\nb", {}}},
                    1,
                    QStringLiteral("Die Zielgruppe \"a\nb\" (Zeile 2) kann nicht gespeichert werden. "
                                   "Der Name enthält einen Zeilenumbruch.")},
        RefusedCase{"LineBreakInSource",
                    {{"de.all", {"de.test"}}, {"x", {"ok", "de.a\r\n[Groups]"}}},
                    1,
                    QStringLiteral("Die Zielgruppe \"x\" (Zeile 2) kann nicht gespeichert werden. "
                                   "Die Quelle \"de.a\r\n[Groups]\" enthält einen Zeilenumbruch")},
        RefusedCase{"NulInSource",
                    {{"de.all", {"de.test"}}, {"x", {QByteArray("a\0b", 3)}}},
                    1,
                    QStringLiteral("Die Zielgruppe \"x\" (Zeile 2) kann nicht gespeichert werden. "
                                   "Die Quelle")},
        // One key to the file: the later row would take the earlier row's
        // place and its sources would be lost.
        RefusedCase{"SameNameOtherCase",
                    {{"de.all", {"de.test"}}, {"De.All", {"other"}}},
                    1,
                    QStringLiteral("Die Zielgruppe \"De.All\" (Zeile 2) kann nicht gespeichert werden. "
                                   "In der INI-Datei ist sie derselbe Eintrag wie die Zielgruppe "
                                   "\"de.all\" (Zeile 1)")}),
    [](const auto &info) { return std::string(info.param.name); });

// A file that cannot be written is reported with the dialog still open;
// Abbruch then ends it knowingly, and nothing reaches the caller.
TEST_F(DlgConfigTest, WriteFailureIsShownWithTheDialogOpen)
{
    QTemporaryDir dir;
    // The directory "missing" does not exist in the fresh temporary directory, so the file cannot
    // be created.
    const QString path = dir.filePath(QStringLiteral("missing/trovale.ini"));
    setZiele({{"de.all", {"de.test"}}});
    IniFile ini(path);
    bool stayedOpen = false;
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<TDlgConfig *>(modal);
        ASSERT_NE(d, nullptr);
        d->butOK->click();
        // Noted before Abbruch is clicked, because the dialog is closed afterwards in either case.
        stayedOpen = d->isVisible();
        d->butAbbruch->click();
    });
    EXPECT_NO_THROW(ZeigeKonfiguration(ini));
    EXPECT_TRUE(stayedOpen);
    // Must stop the test on a wrong count, as the lines below index the first box.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Error);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Kann nicht nach %1 schreiben").arg(path));
    EXPECT_EQ(zielNamen(), QByteArrayList{"de.all"});
    // A dialog that outlived the call would still be among the top-level widgets, even when
    // hidden.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TDlgConfig *>(w), nullptr) << "the dialog was not freed";
}

// The write happens on OK, while the dialog is still open.
TEST_F(DlgConfigTest, OkWritesBeforeTheDialogCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trovale.ini"));
    setZiele({{"de.all", {"de.test"}}});
    IniFile ini(path);
    QByteArray whenHidden;
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<TDlgConfig *>(modal);
        ASSERT_NE(d, nullptr);
        // The file is read at the moment the dialog reports its end. If the write came only after
        // the modal call had returned, this would yield "<missing>". The captured variables belong
        // to the test and outlive the dialog.
        QObject::connect(d, &QDialog::finished, d, [&] { whenHidden = readBytes(path); });
        d->butOK->click();
    });
    ZeigeKonfiguration(ini);
    EXPECT_EQ(whenHidden, QByteArray("[Settings]\nde.all=de.test\n"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(DlgConfigTest, UsesTheChoosersDesignFont)
{
    TDlgConfig &d = open();
    // Serves only as the reference for the fonts and is never shown.
    TDlgChooseTessaroGroup chooser;
    EXPECT_EQ(d.font(), chooser.font());
    // pixelSize returns -1 for a font set in points, so this also holds that the size is given in
    // pixels and does not vary with the screen's resolution.
    EXPECT_EQ(d.font().pixelSize(), 11);
    // The lists and buttons are checked on their own because a child widget can carry a font
    // different from its window's.
    EXPECT_EQ(d.lb->font(), chooser.lb->font());
    EXPECT_EQ(d.butNeu->font().pixelSize(), 11);
}

} // namespace
