#include "config/DesignFont.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The form and every control on it get the 11-pixel design font, whatever
// size the toolkit's default has.
TEST(DesignFontTest, FormAndControlsGetElevenPixels)
{
    QWidget form;
    QFont big = form.font();
    big.setPointSize(20);
    form.setFont(big);
    auto *label = new QLabel(QStringLiteral("Zielgruppe:"), &form);

    setzeEntwurfsschrift(&form);
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(label->font().pixelSize(), 11);
    EXPECT_EQ(form.font().family(), big.family());
}

} // namespace
