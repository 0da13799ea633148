#include "config/DlgConfig.h"

#include "config/TDlgConfig.h"

#include <memory>

// The dialog stores the table itself on OK, before it closes.
void ZeigeKonfiguration(IniFile &ini)
{
    const auto dialog = std::make_unique<TDlgConfig>();
    dialog->KonfigDatei = &ini;
    dialog->exec();
}
