/*
 * Turns D-Bus calls of the Tessaro.App interface into calls of a NewsBackend, and the backend's
 * results or AppErrors into D-Bus replies. handleMessage() filters with isAppCall() and sends what
 * reply() builds; reply() finds the method by name, checks the argument types and runs the
 * matching handler. An import can also go in two steps, beginImport() and later importReply(), so
 * that further calls can be taken before the backend has answered. The object holds only a
 * reference to the backend, which must outlive it.
 */
#include "AppObject.h"

#include "AppError.h"
#include "NewsBackend.h"
#include "TessaroContract.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
using Handler = QDBusMessage (AppObject::*)(const QDBusMessage &);

// The interface as it stands on the bus; reply() follows this table.
using Method = TessaroContract::Method;
constexpr const auto &Methods = TessaroContract::Methods;

QString errorName(AppError::Kind kind)
{
    // An invalid name goes out under the UnknownGroup error name and GroupExists under the general
    // Failed, so a caller can tell these cases apart only by the text.
    switch (kind) {
    case AppError::Kind::UnknownGroup:
    case AppError::Kind::InvalidName:
        return QString(TessaroContract::Errors::UnknownGroup);
    case AppError::Kind::InvalidHandle:
        return QString(TessaroContract::Errors::InvalidHandle);
    case AppError::Kind::InvalidIndex:
        return QString(TessaroContract::Errors::InvalidIndex);
    case AppError::Kind::GroupExists:
    case AppError::Kind::Failed:
        break;
    }
    return QString(TessaroContract::Errors::Failed);
}

QDBusMessage errorReply(const QDBusMessage &call, const AppError &error)
{
    return call.createErrorReply(errorName(error.kind()), error.text());
}
} // namespace

AppObject::AppObject(NewsBackend &backend) : m_backend(backend) {}

QString AppObject::introspect(const QString &) const
{
    return TessaroContract::introspectionXml();
}

bool AppObject::isAppCall(const QDBusMessage &message)
{
    // D-Bus lets a method call leave out its interface, so an empty one counts as ours; reply()
    // then judges it by the member name.
    return message.type() == QDBusMessage::MethodCallMessage
           && (message.interface().isEmpty() || message.interface() == AppInterface);
}

bool AppObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (!isAppCall(message))
        return false;
    // The call runs even when the caller wants no reply, since an import or a close must still
    // take effect; only the sending is skipped.
    const QDBusMessage answer = reply(message);
    if (message.isReplyRequired())
        connection.send(answer);
    return true;
}

QDBusMessage AppObject::reply(const QDBusMessage &call)
{
    // In the order of Methods.
    static const Handler handlers[] = {
        &AppObject::NewsGrpCount, &AppObject::NewsGrpName,  &AppObject::NewsGrpOpen,
        &AppObject::NewsArtNoMin, &AppObject::NewsArtNoMax, &AppObject::NewsArtText,
        &AppObject::NewsImport,   &AppObject::NewsGrpClose,
    };
    // The index joins the two tables: handlers[i] runs the method that Methods[i] describes, so an
    // entry added or moved in one must be added or moved in the other. At i = 2, for example,
    // NewsGrpOpen runs.
    for (size_t i = 0; i < std::size(Methods); ++i) {
        const Method &method = Methods[i];
        if (call.member() != method.name)
            continue;
        // The handlers read their arguments by position with at(), which needs the index to exist,
        // so a call with other arguments must stop here.
        if (call.signature() != method.in)
            return call.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("Falsche Argumente für %1: erwartet \"%2\", erhalten \"%3\"")
                    .arg(method.name, method.in, call.signature()));
        try {
            return (this->*handlers[i])(call);
        } catch (const AppError &error) {
            return errorReply(call, error);
        }
    }
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                 QStringLiteral("Unbekannte Methode: %1").arg(call.member()));
}

bool AppObject::isImport(const QDBusMessage &call)
{
    return call.member() == TessaroContract::NewsImport.name && call.signature() == TessaroContract::NewsImport.in;
}

// Reads the arguments unchecked, so the call must have passed isImport() first. An empty result
// means that the import is under way and its reply is still owed through importReply().
std::optional<QDBusMessage> AppObject::beginImport(const QDBusMessage &call)
{
    const QList<QVariant> arguments = call.arguments();
    try {
        m_backend.beginImport(arguments.at(0).toByteArray(), arguments.at(1).toString(), arguments.at(2).toBool(),
                              arguments.at(3).toBool());
    } catch (const AppError &error) {
        return errorReply(call, error);
    }
    return std::nullopt;
}

// Gives no value while the answer has not come by until, so the caller can ask again. The backend
// is not told which import is meant: call must be the oldest one still unanswered, or the reply
// goes to the wrong call.
std::optional<QDBusMessage> AppObject::importReply(const QDBusMessage &call, QDeadlineTimer until)
{
    try {
        if (!m_backend.importAnswered(until))
            return std::nullopt;
    } catch (const AppError &error) {
        return errorReply(call, error);
    }
    return call.createReply();
}

QDBusMessage AppObject::NewsGrpCount(const QDBusMessage &call)
{
    return call.createReply(m_backend.groupCount());
}

QDBusMessage AppObject::NewsGrpName(const QDBusMessage &call)
{
    return call.createReply(m_backend.groupName(call.arguments().at(0).toInt()));
}

QDBusMessage AppObject::NewsGrpOpen(const QDBusMessage &call)
{
    return call.createReply(m_backend.openGroup(call.arguments().at(0).toString()));
}

QDBusMessage AppObject::NewsArtNoMin(const QDBusMessage &call)
{
    return call.createReply(m_backend.lowestNumber(call.arguments().at(0).toInt()));
}

QDBusMessage AppObject::NewsArtNoMax(const QDBusMessage &call)
{
    return call.createReply(m_backend.highestNumber(call.arguments().at(0).toInt()));
}

QDBusMessage AppObject::NewsArtText(const QDBusMessage &call)
{
    const QList<QVariant> arguments = call.arguments();
    return call.createReply(m_backend.articleText(arguments.at(0).toInt(), arguments.at(1).toInt()));
}

// Replies only once importArticle() has returned, unlike beginImport(); a failure leaves as an
// AppError, which reply() turns into the error reply.
QDBusMessage AppObject::NewsImport(const QDBusMessage &call)
{
    const QList<QVariant> arguments = call.arguments();
    m_backend.importArticle(arguments.at(0).toByteArray(), arguments.at(1).toString(), arguments.at(2).toBool(),
                            arguments.at(3).toBool());
    return call.createReply();
}

QDBusMessage AppObject::NewsGrpClose(const QDBusMessage &call)
{
    m_backend.closeGroup(call.arguments().at(0).toInt());
    return call.createReply();
}
