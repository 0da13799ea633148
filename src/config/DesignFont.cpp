/*
 * Changes only the pixel size on a copy of the form's font, so its family stays.
 */
#include "config/DesignFont.h"

#include <QFont>
#include <QWidget>

namespace {
constexpr int EntwurfsPixel = 11;
}

void setzeEntwurfsschrift(QWidget *form)
{
    QFont schrift = form->font();
    schrift.setPixelSize(EntwurfsPixel);
    form->setFont(schrift);
}
