/*
 * Implements the NewsServer interface by forwarding each call to an automation object under the
 * method's own name. Names are converted between local 8-bit bytes and QString on the way, while
 * numbers and article bytes pass as they are. A handle from NewsGrpOpen() goes back unchanged into
 * the range, text and close calls. Nothing is cached, so repeated questions are asked anew.
 */
#include "server/TessaroServer.h"

#include "platform/Automation.h"

namespace {
// Group names travel as `s` in the locale's encoding, article texts as `ay`
// byte for byte.
class TessaroServer : public NewsServer
{
public:
    explicit TessaroServer(const QString &progId) : m_object(progId) {}

    qint32 NewsGrpCount() override
    {
        return m_object.callInt(QStringLiteral("NewsGrpCount"));
    }

    QByteArray NewsGrpName(qint32 index) override
    {
        return m_object.callString(QStringLiteral("NewsGrpName"), {index}).toLocal8Bit();
    }

    qint32 NewsGrpOpen(const QByteArray &group) override
    {
        // Reverses the conversion in NewsGrpName(), so that a name obtained there can be used to
        // open its group.
        return m_object.callInt(QStringLiteral("NewsGrpOpen"), {QString::fromLocal8Bit(group)});
    }

    qint32 NewsArtNoMin(qint32 handle) override
    {
        return m_object.callInt(QStringLiteral("NewsArtNoMin"), {handle});
    }

    qint32 NewsArtNoMax(qint32 handle) override
    {
        return m_object.callInt(QStringLiteral("NewsArtNoMax"), {handle});
    }

    QByteArray NewsArtText(qint32 handle, qint32 number) override
    {
        return m_object.callBytes(QStringLiteral("NewsArtText"), {handle, number});
    }

    void NewsImport(const QByteArray &text, const QByteArray &group, bool keepsMessageId,
                    bool secondFlag) override
    {
        // The order of this list is the order of the arguments in the call.
        m_object.callVoid(QStringLiteral("NewsImport"),
                          {text, QString::fromLocal8Bit(group), keepsMessageId, secondFlag});
    }

    void NewsGrpClose(qint32 handle) override
    {
        m_object.callVoid(QStringLiteral("NewsGrpClose"), {handle});
    }

private:
    AutomationObject m_object;
};
} // namespace

std::unique_ptr<NewsServer> createTessaroServer(const QString &progId)
{
    return std::make_unique<TessaroServer>(progId);
}
