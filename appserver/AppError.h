#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of a Tessaro.App server with a German text for the user. The
// kind becomes the D-Bus error name of a failed call.
class AppError : public std::exception
{
public:
    enum class Kind { UnknownGroup, InvalidHandle, InvalidIndex, InvalidName, GroupExists, Failed };

    AppError(Kind kind, const QString &text) : m_kind(kind), m_text(text), m_what(text.toLocal8Bit()) {}

    Kind kind() const noexcept { return m_kind; }
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_text;
    QByteArray m_what;
};

[[noreturn]] inline void fail(const QString &text)
{
    throw AppError(AppError::Kind::Failed, text);
}
