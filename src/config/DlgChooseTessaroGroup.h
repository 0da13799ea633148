#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Shows the group chooser over the list with the entry equal to name (ASCII
// case ignored) preselected. Answers true when closed with OK; name is then
// the selected entry, or unchanged when none was selected.
bool WaehleTessaroGruppe(QByteArray &name, const QByteArrayList &list);
