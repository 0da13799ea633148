#include "client/InternalError.h"

#include "platform/MessageBoxes.h"

#include <cstdio>
#include <cstdlib>

void internerFehler(const QString &text)
{
    messageBoxes().show(MessageBoxes::Icon::None, QStringLiteral("Ambrel V1.1 by Kesselbrink"), text);
    // The process ends here, without unwinding and without the caller's
    // clean-up, so nothing more reaches the server; only what was already
    // written must get out. A run broken off like this is no success, so
    // a timer's unit shows it failed.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}
