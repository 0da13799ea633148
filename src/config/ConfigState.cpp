/*
 * Empties the configuration state; clearing Ziele also frees its source lists, so pointers to them
 * become invalid.
 */
#include "config/ConfigState.h"

void resetConfigState()
{
    Ziele.clear();
    Gruppenkatalog.clear();
    Hierarchiekatalog.clear();
    Stapelbetrieb = false;
    KatalogeGebaut = false;
}
