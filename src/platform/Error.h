#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The program's errors. Nothing inside the program catches them: they end
// the run at the entry point (one message box with kind and text, exit
// code 1) or, inside a dialog's handler, show in the dialog's error box.
class Error : public std::exception
{
public:
    explicit Error(const QString &text, const QString &kind = QStringLiteral("Fehler"));

    const QString &kind() const noexcept { return m_kind; }
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_kind;
    QString m_text;
    QByteArray m_what;
};

// A failed call into the news server's automation object, or an object
// that cannot be created.
class AutomationError : public Error
{
public:
    explicit AutomationError(const QString &text);
};

// Integer arithmetic of the program's own routines that left the 32-bit range.
class IntegerOverflow : public Error
{
public:
    IntegerOverflow();
};
