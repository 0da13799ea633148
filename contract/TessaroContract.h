#pragma once

#include <QLatin1String>
#include <QString>

#include <array>
#include <span>

// The automation object Tessaro.App on the session bus: the one
// description of its eight methods that the client (src/client) calls and
// every server (appserver) answers. Group names travel as `s`, article
// texts as `ay`, byte for byte.
namespace TessaroContract {

inline constexpr QLatin1String BusName{"Tessaro.App"};
inline constexpr QLatin1String ObjectPath{"/Tessaro/App"};
inline constexpr QLatin1String Interface{"Tessaro.App"};

struct Argument
{
    QLatin1String type;
    QLatin1String name;
};

struct Method
{
    QLatin1String name;
    QLatin1String in; // the signature a call must have: the types of inArguments
    std::span<const Argument> inArguments;
    std::span<const Argument> outArguments;
};

namespace Arguments {
inline constexpr Argument Count[] = {{QLatin1String("i"), QLatin1String("count")}};
inline constexpr Argument Index[] = {{QLatin1String("i"), QLatin1String("index")}};
inline constexpr Argument Group[] = {{QLatin1String("s"), QLatin1String("group")}};
inline constexpr Argument Handle[] = {{QLatin1String("i"), QLatin1String("handle")}};
inline constexpr Argument Lowest[] = {{QLatin1String("i"), QLatin1String("lowest_number")}};
inline constexpr Argument Highest[] = {{QLatin1String("i"), QLatin1String("highest_number")}};
inline constexpr Argument HandleAndNumber[] = {{QLatin1String("i"), QLatin1String("handle")},
                                               {QLatin1String("i"), QLatin1String("number")}};
inline constexpr Argument Article[] = {{QLatin1String("ay"), QLatin1String("article")}};
// keeps_message_id: the text carries the Message-ID under which the server
// holds its original. reserved is always false.
inline constexpr Argument Import[] = {{QLatin1String("ay"), QLatin1String("article")},
                                      {QLatin1String("s"), QLatin1String("group")},
                                      {QLatin1String("b"), QLatin1String("keeps_message_id")},
                                      {QLatin1String("b"), QLatin1String("reserved")}};
} // namespace Arguments

inline constexpr Method NewsGrpCount{QLatin1String("NewsGrpCount"), QLatin1String(""), {}, Arguments::Count};
inline constexpr Method NewsGrpName{QLatin1String("NewsGrpName"), QLatin1String("i"), Arguments::Index,
                                    Arguments::Group};
inline constexpr Method NewsGrpOpen{QLatin1String("NewsGrpOpen"), QLatin1String("s"), Arguments::Group,
                                    Arguments::Handle};
inline constexpr Method NewsArtNoMin{QLatin1String("NewsArtNoMin"), QLatin1String("i"), Arguments::Handle,
                                     Arguments::Lowest};
inline constexpr Method NewsArtNoMax{QLatin1String("NewsArtNoMax"), QLatin1String("i"), Arguments::Handle,
                                     Arguments::Highest};
inline constexpr Method NewsArtText{QLatin1String("NewsArtText"), QLatin1String("ii"), Arguments::HandleAndNumber,
                                    Arguments::Article};
inline constexpr Method NewsImport{QLatin1String("NewsImport"), QLatin1String("aysbb"), Arguments::Import, {}};
inline constexpr Method NewsGrpClose{QLatin1String("NewsGrpClose"), QLatin1String("i"), Arguments::Handle, {}};

// Every method, in the order of introspection.
inline constexpr std::array<Method, 8> Methods = {NewsGrpCount, NewsGrpName, NewsGrpOpen,  NewsArtNoMin,
                                                  NewsArtNoMax, NewsArtText, NewsImport, NewsGrpClose};

// The error names of a failed call; the message is the server's German text.
namespace Errors {
inline constexpr QLatin1String UnknownGroup{"Tessaro.App.Error.UnknownGroup"};
inline constexpr QLatin1String InvalidHandle{"Tessaro.App.Error.InvalidHandle"};
inline constexpr QLatin1String InvalidIndex{"Tessaro.App.Error.InvalidIndex"};
inline constexpr QLatin1String Failed{"Tessaro.App.Error.Failed"};
} // namespace Errors

// The types of a method's arguments, one after the other: its signature.
constexpr bool isSignatureOf(QLatin1String signature, std::span<const Argument> arguments)
{
    qsizetype at = 0;
    for (const Argument &argument : arguments) {
        for (qsizetype i = 0; i < argument.type.size(); ++i, ++at)
            if (at >= signature.size() || signature.at(at) != argument.type.at(i))
                return false;
    }
    return at == signature.size();
}

constexpr bool signaturesMatchArguments()
{
    for (const Method &method : Methods)
        if (!isSignatureOf(method.in, method.inArguments))
            return false;
    return true;
}
static_assert(signaturesMatchArguments(), "a method's signature must be the types of its in-arguments");

// The signature of the reply.
inline QString outSignature(const Method &method)
{
    QString signature;
    for (const Argument &argument : method.outArguments)
        signature += argument.type;
    return signature;
}

// The interface as introspection XML, every argument named.
inline QString introspectionXml()
{
    const auto arguments = [](std::span<const Argument> list, QLatin1String direction) {
        QString xml;
        for (const Argument &argument : list)
            xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"%3\"/>\n")
                       .arg(argument.name, argument.type, direction);
        return xml;
    };
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(Interface);
    for (const Method &method : Methods) {
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(method.name);
        xml += arguments(method.inArguments, QLatin1String("in")) + arguments(method.outArguments, QLatin1String("out"));
        xml += QStringLiteral("    </method>\n");
    }
    return xml + QStringLiteral("  </interface>\n");
}

} // namespace TessaroContract
