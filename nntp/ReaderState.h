#pragma once

#include "NewsBackend.h"

#include <QString>

#include <optional>

// What the calls left on the reader connection: the group selected there
// and on which opening of the connection, that GROUP's high water mark,
// the handle of the article asked last, the article read ahead and ready,
// and whether the group list was taken.
struct ReaderState
{
    QString selected;         // empty: no group selected
    int selectedOn = 0;       // the connection's opening it was selected on
    qint32 high = 0;          // in the GROUP answer that selected it
    qint32 articleHandle = 0; // of the last NewsArtText; 0 once closed
    std::optional<ReadyArticle> ready;
    bool listed = false; // LIST ACTIVE taken since the bridge started

    // Whether group is selected on the connection's current opening.
    bool hasSelected(const QString &group, int opening) const { return selected == group && selectedOn == opening; }
    // One line for a log: "Gruppe de.a auf Öffnung 2 (höchste 17), Handle 3,
    // Artikel 5 bereit, Gruppenliste geholt".
    QString describe() const;
};
