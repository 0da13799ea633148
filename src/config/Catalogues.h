#pragma once

#include <QtGlobal>

#include <functional>

// Builds Gruppenkatalog and Hierarchiekatalog on the first call that
// succeeds; later calls do nothing. A call that fails leaves both empty and
// the next call tries again.
void BaueKataloge();

// Where the building shows how far it has come: told how many of how many
// group names have come, now and then while they come, and once the
// building has ended, however it ended. The configuration dialog installs
// its own; none by default.
struct KatalogAnzeige
{
    std::function<void(qint32 received, qint32 count)> fortschritt;
    std::function<void()> ende;
};
void setKatalogAnzeige(KatalogAnzeige anzeige);
