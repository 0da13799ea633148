/*
 * Puts together the German log line from the reader's state: the group and handle parts are
 * written in either case, the article part only while one is ready.
 */
#include "ReaderState.h"

QString ReaderState::describe() const
{
    QString text =
        selected.isEmpty()
            ? QStringLiteral("keine Gruppe")
            : QStringLiteral("Gruppe %1 auf Öffnung %2 (höchste %3)").arg(selected).arg(selectedOn).arg(high);
    text += QStringLiteral(", Handle %1").arg(articleHandle);
    if (ready)
        text += QStringLiteral(", Artikel %1 bereit").arg(ready->number);
    return text + (listed ? QStringLiteral(", Gruppenliste geholt") : QStringLiteral(", keine Gruppenliste"));
}
