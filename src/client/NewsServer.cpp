/*
 * Runs a call in the constructor and holds its answer or exception until it is taken, and makes
 * server objects through one factory shared by the process. The factory has to be set before the
 * first createNewsServer(), which otherwise raises AutomationError.
 */
#include "client/NewsServer.h"

#include "platform/Error.h"

namespace {
NewsServerFactory currentFactory;

class AnsweredCall : public NewsCall
{
public:
    explicit AnsweredCall(const std::function<QByteArray()> &call)
    {
        try {
            m_answer = call();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    bool hasArrived() override { return true; }

    QByteArray takeText() override
    {
        // A held failure is raised first, so a failed call's empty answer does not pass for a
        // text.
        takeDone();
        return std::move(m_answer);
    }

    void takeDone() override
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    QByteArray m_answer;
    std::exception_ptr m_failure;
};
} // namespace

NewsCallPtr answeredCall(const std::function<QByteArray()> &call)
{
    return std::make_unique<AnsweredCall>(call);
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
