#include "AppObject.h"

#include "AppError.h"
#include "NewsBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
using Handler = QDBusMessage (AppObject::*)(const QDBusMessage &);

struct Argument
{
    const char *type;
    const char *name;
};

struct Method
{
    QLatin1String name;
    QLatin1String in; // the signature a call must have
    std::initializer_list<Argument> inArguments;
    std::initializer_list<Argument> outArguments;
};

// The interface as it stands on the bus; reply() follows this table.
const Method Methods[] = {
    {QLatin1String("NewsGrpCount"), QLatin1String(""), {}, {{"i", "count"}}},
    {QLatin1String("NewsGrpName"), QLatin1String("i"), {{"i", "index"}}, {{"s", "group"}}},
    {QLatin1String("NewsGrpOpen"), QLatin1String("s"), {{"s", "group"}}, {{"i", "handle"}}},
    {QLatin1String("NewsArtNoMin"), QLatin1String("i"), {{"i", "handle"}}, {{"i", "lowest_number"}}},
    {QLatin1String("NewsArtNoMax"), QLatin1String("i"), {{"i", "handle"}}, {{"i", "highest_number"}}},
    {QLatin1String("NewsArtText"), QLatin1String("ii"), {{"i", "handle"}, {"i", "number"}}, {{"ay", "article"}}},
    {QLatin1String("NewsImport"),
     QLatin1String("aysbb"),
     {{"ay", "article"}, {"s", "group"}, {"b", "keeps_message_id"}, {"b", "reserved"}},
     {}},
    {QLatin1String("NewsGrpClose"), QLatin1String("i"), {{"i", "handle"}}, {}},
};

QString errorName(AppError::Kind kind)
{
    switch (kind) {
    case AppError::Kind::UnknownGroup:
    case AppError::Kind::InvalidName:
        return QStringLiteral("Tessaro.App.Error.UnknownGroup");
    case AppError::Kind::InvalidHandle:
        return QStringLiteral("Tessaro.App.Error.InvalidHandle");
    case AppError::Kind::InvalidIndex:
        return QStringLiteral("Tessaro.App.Error.InvalidIndex");
    case AppError::Kind::GroupExists:
    case AppError::Kind::Failed:
        break;
    }
    return QStringLiteral("Tessaro.App.Error.Failed");
}

QString argumentXml(std::initializer_list<Argument> arguments, const char *direction)
{
    QString xml;
    for (const Argument &argument : arguments)
        xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"%3\"/>\n")
                   .arg(QLatin1String(argument.name), QLatin1String(argument.type), QLatin1String(direction));
    return xml;
}
} // namespace

AppObject::AppObject(NewsBackend &backend) : m_backend(backend) {}

QString AppObject::introspect(const QString &) const
{
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(AppInterface);
    for (const Method &method : Methods) {
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(method.name);
        xml += argumentXml(method.inArguments, "in") + argumentXml(method.outArguments, "out");
        xml += QStringLiteral("    </method>\n");
    }
    return xml + QStringLiteral("  </interface>\n");
}

bool AppObject::isAppCall(const QDBusMessage &message)
{
    return message.type() == QDBusMessage::MethodCallMessage
           && (message.interface().isEmpty() || message.interface() == AppInterface);
}

bool AppObject::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (!isAppCall(message))
        return false;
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
    for (size_t i = 0; i < std::size(Methods); ++i) {
        const Method &method = Methods[i];
        if (call.member() != method.name)
            continue;
        if (call.signature() != method.in)
            return call.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("Falsche Argumente für %1: erwartet \"%2\", erhalten \"%3\"")
                    .arg(method.name, method.in, call.signature()));
        try {
            return (this->*handlers[i])(call);
        } catch (const AppError &error) {
            return call.createErrorReply(errorName(error.kind()), error.text());
        }
    }
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                 QStringLiteral("Unbekannte Methode: %1").arg(call.member()));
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
