#include "config/DlgConfig.h"

#include "config/Configuration.h"
#include "config/TDlgConfig.h"

#include <memory>

void ZeigeKonfiguration(IniFile &ini)
{
    const auto dialog = std::make_unique<TDlgConfig>();
    dialog->KonfigDatei = &ini;
    if (dialog->exec() == QDialog::Accepted)
        SchreibeKonfiguration(*dialog->KonfigDatei);
}
