#pragma once

class QWidget;

// Gives a form the font its layout was drawn for: the toolkit's family at
// 11 pixels (8 points at 96 pixels per inch), for the form and its controls.
void setzeEntwurfsschrift(QWidget *form);
