/*
 * Fills the error objects, keeping the text also as UTF-8 so that what()'s pointer lives with its
 * object.
 */
#include "platform/Error.h"

Error::Error(const QString &text, const QString &kind)
    : m_kind(kind), m_text(text), m_what(text.toUtf8())
{
}

AutomationError::AutomationError(const QString &text)
    : Error(text, QStringLiteral("Automatisierungsfehler"))
{
}

IntegerOverflow::IntegerOverflow()
    : Error(QStringLiteral("Integer-Überlauf"), QStringLiteral("Ganzzahlüberlauf"))
{
}
