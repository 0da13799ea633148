#pragma once

#include "client/NewsServer.h"

// The news server reached over the automation layer (the session bus).
// Raises AutomationError when the object cannot be created.
std::unique_ptr<NewsServer> createTessaroServer(const QString &progId);
