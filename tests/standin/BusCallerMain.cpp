// A caller of Tessaro.App for the stand-in's tests, in a process of its
// own: makes COUNT calls of NewsGrpCount one after another on one
// connection and prints "answered N" after the Nth answer.
//
//   standin_bus_caller COUNT

#include "TessaroContract.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdio>

namespace C = TessaroContract;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = QCoreApplication::arguments().value(1).toInt();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    for (int i = 1; i <= count; ++i) {
        const QDBusMessage call
            = QDBusMessage::createMethodCall(C::BusName, C::ObjectPath, C::Interface, C::NewsGrpCount.name);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 60'000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "standin_bus_caller: %s\n", qPrintable(reply.errorMessage()));
            return 1;
        }
        std::printf("answered %d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
