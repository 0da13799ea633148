/*
 * Keeps message boxes off the screen in tests: while the object lives it is the one registered,
 * storing each box and answering questions from nextAnswers.
 */
#include "support/FakeMessageBoxes.h"

FakeMessageBoxes::FakeMessageBoxes()
{
    setMessageBoxes(this);
}

FakeMessageBoxes::~FakeMessageBoxes()
{
    setMessageBoxes(nullptr);
}

void FakeMessageBoxes::show(Icon icon, const QString &caption, const QString &text)
{
    shown.append({icon, caption, text});
}

bool FakeMessageBoxes::confirm(const QString &caption, const QString &text)
{
    shown.append({Icon::None, caption, text});
    return nextAnswers.isEmpty() ? false : nextAnswers.takeFirst();
}
