/*
 * Exercises show and confirm of QtMessageBoxes, both as text on standard error and as real
 * windows. A modal box blocks its caller, so the window tests set up a ModalHelper first; its
 * callback inspects the open box and answers it, which lets the blocked call return. StderrCapture
 * redirects the process's error output for the headless case. Long and wide texts go through
 * showAndLook, which copies what it saw into a BoxSeen before the box is gone.
 */
#include "platform/QtMessageBoxes.h"

#include "support/ModalHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {
// Collects what is written to standard error while it lives.
class StderrCapture
{
public:
    // Redirects the file descriptor rather than the stream, so output is caught whichever way it
    // is written. The capture affects the whole process until restore runs.
    StderrCapture()
    {
        m_file.open();
        // Text buffered earlier belongs to the old target and must leave before the switch.
        std::fflush(stderr);
        // A second descriptor for the real standard error, needed to switch back later.
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    // Ends the capture for good: output after this call goes to the real standard error again.
    QByteArray text()
    {
        restore();
        // The redirected descriptor shares its file offset with m_file, and the writing has moved
        // it to the end.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        // text() and the destructor both come here; the second call finds -1 and leaves the
        // descriptors alone.
        if (m_saved < 0)
            return;
        // Pushes buffered text into the file while the descriptor still points there.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// Looks only at visible top-level widgets, so hidden ones left behind by Qt do not count.
bool noWindowOpen()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            return false;
    }
    return true;
}

// Keeps the order of the box's button list and the & that marks the shortcut letter.
QStringList buttonTexts(QMessageBox *box)
{
    QStringList texts;
    for (QAbstractButton *button : box->buttons())
        texts.append(button->text());
    return texts;
}

TEST(QtMessageBoxesTest, HeadlessBoxesGoToStandardErrorAndCountAsAnswered)
{
    // The Auto pass below expects standard error, which depends on running without a display.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    for (auto display : {QtMessageBoxes::Display::Auto, QtMessageBoxes::Display::StandardError}) {
        QtMessageBoxes boxes(display);
        StderrCapture shown;
        boxes.show(MessageBoxes::Icon::Error, QStringLiteral("Automatisierungsfehler"),
                   QStringLiteral("Traceback:\n  in <module>\nÄrger"));
        // With nobody to ask, a confirmation counts as declined.
        EXPECT_FALSE(boxes.confirm(QStringLiteral("Bestätigen"), QStringLiteral("Wirklich?")));
        EXPECT_EQ(shown.text(), QByteArray("Automatisierungsfehler\nTraceback:\n  in <module>\n"
                                           "\xc3\x84rger\nBest\xc3\xa4tigen\nWirklich?\n"));
        EXPECT_TRUE(noWindowOpen());
    }
}

class QtMessageBoxesIconTest
    : public ::testing::TestWithParam<std::pair<MessageBoxes::Icon, QMessageBox::Icon>>
{
};

TEST_P(QtMessageBoxesIconTest, AnOkBoxShowsCaptionTextAndIconWithoutOwner)
{
    QtMessageBoxes boxes(QtMessageBoxes::Display::Windows);
    ModalHelper helper([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A failing ASSERT leaves only this callback, not the test around it.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Titel"));
        EXPECT_EQ(box->text(), QStringLiteral("Zeile <b>1</b>\nZeile 2"));
        // With plain text the <b> stays visible as typed instead of turning the 1 bold.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), GetParam().second);
        EXPECT_EQ(box->parentWidget(), nullptr);
        EXPECT_EQ(buttonTexts(box), QStringList{QStringLiteral("OK")});
        EXPECT_EQ(box->defaultButton(), box->buttons().value(0));
        box->buttons().value(0)->click();
    });
    boxes.show(GetParam().first, QStringLiteral("Titel"),
               QStringLiteral("Zeile <b>1</b>\nZeile 2"));
    // The expectations above sit in the callback; without this check the test would pass even if
    // no box had opened.
    EXPECT_TRUE(helper.ran());
    EXPECT_TRUE(noWindowOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Icons, QtMessageBoxesIconTest,
    ::testing::Values(std::pair(MessageBoxes::Icon::None, QMessageBox::NoIcon),
                      std::pair(MessageBoxes::Icon::Information, QMessageBox::Information),
                      std::pair(MessageBoxes::Icon::Error, QMessageBox::Critical)));

struct ConfirmCase
{
    const char *name;
    // Ends the box in one particular way; expected is what confirm must then return.
    std::function<void(QMessageBox *)> answer;
    bool expected;
};

// Compares the full text including the &, and gives null if no button matches.
QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void clickButton(QMessageBox *box, const char *text)
{
    QAbstractButton *button = buttonNamed(box, QString::fromUtf8(text));
    ASSERT_NE(button, nullptr) << text;
    button->click();
}

class QtMessageBoxesConfirmTest : public ::testing::TestWithParam<ConfirmCase>
{
};

TEST_P(QtMessageBoxesConfirmTest, AConfirmationOffersJaAndNeinWithJaAsDefault)
{
    QtMessageBoxes boxes(QtMessageBoxes::Display::Windows);
    ModalHelper helper([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Bestätigen"));
        EXPECT_EQ(box->text(), QStringLiteral("Wirklich löschen?"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->parentWidget(), nullptr);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(buttonTexts(box), (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
        // The Enter case rests on this: the key goes to the box, which clicks its default button.
        EXPECT_EQ(box->defaultButton(), buttonNamed(box, QStringLiteral("&Ja")));
        GetParam().answer(box);
    });
    EXPECT_EQ(boxes.confirm(QStringLiteral("Bestätigen"), QStringLiteral("Wirklich löschen?")),
              GetParam().expected);
    EXPECT_TRUE(helper.ran());
    EXPECT_TRUE(noWindowOpen());
}

// Enter must mean yes through the default button, while Escape and closing the window, which press
// neither button directly, must both mean no.
INSTANTIATE_TEST_SUITE_P(
    Answers, QtMessageBoxesConfirmTest,
    ::testing::Values(
        ConfirmCase{"Ja", [](QMessageBox *box) { clickButton(box, "&Ja"); }, true},
        ConfirmCase{"Nein", [](QMessageBox *box) { clickButton(box, "&Nein"); }, false},
        ConfirmCase{"Enter", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        ConfirmCase{"Escape", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); },
                    false},
        ConfirmCase{"Closed", [](QMessageBox *box) { box->close(); }, false}),
    [](const auto &info) { return std::string(info.param.name); });
// ---- long texts ---------------------------------------------------------------------

// What a box showed: where it stood, where its button was, and whether its
// text scrolled.
struct BoxSeen
{
    QRect frame;
    QRect button; // in global coordinates
    QRect screen;
    QString text;
    // Set only together with textInScrollArea; true when the text is taller than the visible part
    // of the area.
    bool scrolls = false;
    bool textInScrollArea = false;
};

BoxSeen showAndLook(const QString &text)
{
    // The callback fills this by reference, which works because show returns only after the box
    // has closed.
    BoxSeen seen;
    QtMessageBoxes boxes(QtMessageBoxes::Display::Windows);
    ModalHelper helper([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        QTest::qWait(20); // the box sizes itself once shown
        // The frame includes the title bar and borders, so the later comparison with the screen
        // covers the whole window.
        seen.frame = box->frameGeometry();
        QAbstractButton *ok = box->buttons().value(0);
        // A widget's position is relative to its parent; mapping its corner makes it comparable
        // with the screen.
        seen.button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        seen.screen = box->screen()->availableGeometry();
        seen.text = box->text();
        for (QScrollArea *area : box->findChildren<QScrollArea *>()) {
            auto *label = qobject_cast<QLabel *>(area->widget());
            // Only an area whose label carries the given text counts, not some other scroll area
            // in the box.
            if (label && label->text() == text) {
                seen.textInScrollArea = true;
                // A scroll bar's maximum is 0 as long as the whole content fits.
                seen.scrolls = area->verticalScrollBar()->maximum() > 0;
            }
        }
        ok->click();
    });
    boxes.show(MessageBoxes::Icon::Information, QStringLiteral("Trovale"), text);
    EXPECT_TRUE(helper.ran());
    return seen;
}

// A listing of 150 groups, as the hierarchy display shows it.
QString listingOf(int groups)
{
    QString text = QStringLiteral("Die Hierarchie \"de.*\" enthält zur Zeit folgende Gruppen:\r\n");
    // Counts down, one line for each group after a heading and an empty line: 5 groups make 7
    // lines, 150 make 152.
    for (int i = groups; i > 0; --i)
        text += QStringLiteral("\r\n  de.gruppe%1").arg(i);
    return text;
}

// A text taller than the screen scrolls inside the box: box and button stay
// on the screen, and the text is the whole text.
TEST(QtMessageBoxesTest, LongTextScrollsInsideABoxThatFitsTheScreen)
{
    const QString text = listingOf(150);
    const BoxSeen seen = showAndLook(text);
    EXPECT_TRUE(seen.screen.contains(seen.frame))
        << "box " << seen.frame.height() << " pixels high on a screen of " << seen.screen.height();
    EXPECT_TRUE(seen.screen.contains(seen.button));
    EXPECT_TRUE(seen.textInScrollArea);
    EXPECT_TRUE(seen.scrolls);
    // The box's own text property must still hold everything, although a label in the scroll area
    // displays it.
    EXPECT_EQ(seen.text, text);
    EXPECT_TRUE(noWindowOpen());
}

// A text that fits is shown as it always was, without a scrolling area.
TEST(QtMessageBoxesTest, ShortTextKeepsThePlainBox)
{
    const QString text = listingOf(5);
    const BoxSeen seen = showAndLook(text);
    EXPECT_TRUE(seen.screen.contains(seen.frame));
    EXPECT_FALSE(seen.textInScrollArea);
    EXPECT_EQ(seen.text, text);
}

// One line far wider than the screen (a group name of 64 KB) does not push
// the box past the screen's edges either.
TEST(QtMessageBoxesTest, WideTextStaysOnTheScreen)
{
    // 65536 letters without a blank leave word wrapping no place to break the line.
    const QString text = QStringLiteral("Die Hierarchie \"a.*\" enthält zur Zeit folgende Gruppen:\r\n\r\n  a.")
                         + QString(64 * 1024, QLatin1Char('x'));
    const BoxSeen seen = showAndLook(text);
    EXPECT_TRUE(seen.screen.contains(seen.frame))
        << "box " << seen.frame.width() << "x" << seen.frame.height() << " on a screen of "
        << seen.screen.width() << "x" << seen.screen.height();
    EXPECT_TRUE(seen.screen.contains(seen.button));
}
} // namespace
