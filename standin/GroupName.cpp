/*
 * Decides which names may serve as groups, with checkGroupName turning a refusal into an
 * exception.
 */
#include "GroupName.h"

#include "StandinError.h"

bool isValidGroupName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        // isSpace() adds the blanks beyond ASCII, such as U+00A0, which the test against 32 lets
        // through.
        if (c.unicode() <= 32 || c.unicode() == 127 || c == QLatin1Char('/') || c.isSpace())
            return false;
    }
    return true;
}

void checkGroupName(const QString &name)
{
    if (!isValidGroupName(name))
        throw StandinError(StandinError::Kind::InvalidName,
                           QStringLiteral("Ungültiger Gruppenname: \"%1\"").arg(name));
}
