#include "config/ShellLink.h"

bool ErzeugeVerknuepfung(const QString &, const QString &, const QString &, const QString &)
{
    return false;
}

void StelleVerknuepfungSicher()
{
}
