/*
 * Checks that editing targets by the companion's functions has the same effect on the ini file as
 * working the configuration dialog. Two files start with equal bytes; one goes through setTarget,
 * renameTarget or removeTarget, the other through clicks in the modal dialog, and then their bytes
 * are compared. The remaining tests use the functions alone: refused edits must raise Error and
 * leave the file as it was, and the text listing must show targets, exclusions and empty targets
 * in a fixed form.
 */
#include "DlgConfigFixture.h"

#include "config/Configuration.h"
#include "config/DlgConfig.h"
#include "ini/IniFile.h"
#include "konfig/TargetEdits.h"
#include "platform/Error.h"
#include "support/ModalHelper.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Declared ahead because EditCase names the fixture in a function type, while the fixture takes
// EditCase as its parameter.
class CompanionVsDialog;

// One edit made twice: by the companion on one copy of the file, and by
// clicking the dialog, then OK, on another.
struct EditCase
{
    const char *name;
    std::function<void(IniFile &)> companion;
    std::function<void(CompanionVsDialog &, TDlgConfig &)> dialog;
};

// The comment line, the mark of de.all and [Groups] standing before [Settings] are there so that
// the comparison also covers what an edit does to the text around the target lines.
const QByteArray Start = "; eine Anmerkung\n[Groups]\nde.all/de.test=4\n[Settings]\nde.all=de.test\nintern.archiv=de.*\n";

// The helpers are public, and click and clickRow are made public again, because the lambdas of the
// cases are no members and call them from outside.
class CompanionVsDialog : public DlgConfigTest, public ::testing::WithParamInterface<EditCase>
{
public:
    void pick(const std::function<void()> &trigger, const char *row)
    {
        throughChooser(trigger, ChooserAnswer::ok_(QString::fromUtf8(row)));
    }
    // The menu entry is passed as a pointer to a member, since the cases are built before any
    // dialog exists; it is resolved on the open dialog as d.*item.
    void newSource(TDlgConfig &d, QAction *TDlgConfig::*item, const char *row)
    {
        click(d.butNeu2);
        pick([&] { clickMenuItem(d.popNeu2, d.*item); }, row);
    }
    // Must be queued before the click that raises the question, because that click does not return
    // until the question is answered.
    void answerYes() { boxes.nextAnswers.append(true); }
    using DlgConfigTest::click;
    using DlgConfigTest::clickRow;

protected:
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The QFile closes
    // at the return, so the bytes are on disk before an IniFile opens the path.
    QByteArray fileWith(const char *name)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Start);
        return QFile::encodeName(path);
    }
    // An unreadable file yields a text that differs from Start and can be recognised in the
    // failure output.
    static QByteArray bytesOf(const QByteArray &path)
    {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

TEST_P(CompanionVsDialog, WritesTheBytesOfTheDialogsOk)
{
    const EditCase &c = GetParam();
    const QByteArray byCompanion = fileWith("companion.ini");
    const QByteArray byDialog = fileWith("dialog.ini");

    IniFile companionIni(byCompanion);
    c.companion(companionIni);

    IniFile dialogIni(byDialog);
    // Loads the targets from this file before the dialog shows them.
    LeseZiele(dialogIni);
    // Set up before ZeigeKonfiguration, which blocks until the dialog is closed; the click on OK
    // at the end of the callback is what lets it return.
    whenModal([this, &c](QWidget *modal) {
        auto *d = qobject_cast<TDlgConfig *>(modal);
        ASSERT_NE(d, nullptr);
        c.dialog(*this, *d);
        d->butOK->click();
    });
    ZeigeKonfiguration(dialogIni);
    // Only the confirmation may come first, as in the Remove case; another caption would mean that
    // the dialog objected to the edit.
    EXPECT_TRUE(boxes.shown.isEmpty() || boxes.shown.front().caption == QStringLiteral("Bestätigen"));

    // Without this, two edits that both did nothing would pass as equal.
    EXPECT_NE(bytesOf(byDialog), Start);
    EXPECT_EQ(bytesOf(byCompanion), bytesOf(byDialog));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, CompanionVsDialog,
    ::testing::Values(
        EditCase{"NewTargetWithSources",
                 [](IniFile &ini) { setTarget(ini, "at.test", {"de.comp.*", ";de.comp.x"}); },
                 [](CompanionVsDialog &t, TDlgConfig &d) {
                     t.pick([&] { t.click(d.butNeu); }, "at.test");
                     t.newSource(d, &TDlgConfig::NeueHierarchie1, "de.comp.*");
                     t.newSource(d, &TDlgConfig::ohneGruppe1, "de.comp.x");
                 }},
        EditCase{"SourcesOfAnExistingTargetInOtherCase",
                 [](IniFile &ini) { setTarget(ini, "DE.ALL", {"de.test", "at.test"}); },
                 [](CompanionVsDialog &t, TDlgConfig &d) {
                     t.clickRow(d.lb, 0);
                     t.newSource(d, &TDlgConfig::NeueGruppe1, "at.test");
                 }},
        EditCase{"Rename",
                 [](IniFile &ini) { renameTarget(ini, "intern.archiv", "de.comp.a"); },
                 [](CompanionVsDialog &t, TDlgConfig &d) {
                     t.clickRow(d.lb, 1);
                     t.pick([&] { t.click(d.butEdit); }, "de.comp.a");
                 }},
        EditCase{"Remove", [](IniFile &ini) { removeTarget(ini, "de.all"); },
                 [](CompanionVsDialog &t, TDlgConfig &d) {
                     t.clickRow(d.lb, 0);
                     t.answerYes();
                     t.click(d.butDel);
                 }}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

// What the dialog refuses or turns aside, the companion refuses and leaves
// the file as it was.
TEST_F(CompanionVsDialog, RefusalsLeaveTheFile)
{
    const QByteArray path = fileWith("trovale.ini");
    IniFile ini(path);
    const struct
    {
        std::function<void()> edit;
        const char *text;
    } refusals[] = {
        {[&] { renameTarget(ini, "de.all", "Intern.Archiv"); }, "Das Ziel \"intern.archiv\" gibt es schon (Zeile 2)."},
        {[&] { removeTarget(ini, "de.nichts"); }, "Ein Ziel \"de.nichts\" gibt es nicht."},
        {[&] { setTarget(ini, "a=b", {}); },
         "Die Zielgruppe \"a=b\" (Zeile 3) kann nicht gespeichert werden. Der Name enthält ein Gleichheitszeichen."},
        {[&] { setTarget(ini, "de.all", {"de.test\nx"}); }, "Die Quelle \"de.test\nx\""},
    };
    for (const auto &refusal : refusals) {
        try {
            refusal.edit();
            ADD_FAILURE() << "no refusal: " << refusal.text;
        } catch (const Error &error) {
            // Compares by containment, so an entry may give just the beginning of the message, as
            // the last one does.
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(refusal.text))) << error.text().toStdString();
        }
        EXPECT_EQ(bytesOf(path), Start);
    }
}

TEST_F(CompanionVsDialog, TableTextListsExclusionsAsTheDialogDoes)
{
    const QByteArray path = fileWith("trovale.ini");
    IniFile ini(path);
    // The new target is added first yet listed last, while de.all keeps its place when its sources
    // are replaced.
    setTarget(ini, "intern.leer", {});
    setTarget(ini, "de.all", {"de.*", ";de.test"});
    EXPECT_EQ(tableText(ini), QStringLiteral("de.all\n    de.*\n    ohne de.test\nintern.archiv\n    de.*\n"
                                             "intern.leer\n    (keine Quelle)\n"));
}

} // namespace
