#pragma once

#include <QString>

// Message boxes as the program uses them. The program reaches them through
// messageBoxes(), so that tests and headless runs can answer them.
class MessageBoxes
{
public:
    enum class Icon { None, Information, Error };

    virtual ~MessageBoxes() = default;

    // A box with one OK button.
    virtual void show(Icon icon, const QString &caption, const QString &text) = 0;

    // A confirmation with "&Ja" and "&Nein"; true when answered with Ja.
    virtual bool confirm(const QString &caption, const QString &text) = 0;
};

// Writes caption and text to standard error, one line each, and counts as
// answered with OK (a confirmation as answered with Nein).
class StderrMessageBoxes : public MessageBoxes
{
public:
    void show(Icon icon, const QString &caption, const QString &text) override;
    bool confirm(const QString &caption, const QString &text) override;
};

// The boxes in use; StderrMessageBoxes until setMessageBoxes() is called.
MessageBoxes &messageBoxes();
// Not owned; nullptr goes back to the standard-error boxes.
void setMessageBoxes(MessageBoxes *boxes);
