#include "client/NewsServer.h"

#include "platform/Error.h"

namespace {
NewsServerFactory currentFactory;
}

std::unique_ptr<NewsServer> createNewsServer(const QString &progId)
{
    if (!currentFactory)
        throw AutomationError(QStringLiteral("Klasse nicht registriert: %1").arg(progId));
    return currentFactory(progId);
}

void setNewsServerFactory(NewsServerFactory factory)
{
    currentFactory = std::move(factory);
}
