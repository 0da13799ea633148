#pragma once

#include "TessaroContract.h"

#include <QDBusVirtualObject>
#include <QDeadlineTimer>

#include <optional>

class NewsBackend;
class QDBusMessage;

inline const QString AppService = TessaroContract::BusName;
inline const QString AppPath = TessaroContract::ObjectPath;
inline const QString AppInterface = TessaroContract::Interface;

// The object /Tessaro/App with the eight methods of interface Tessaro.App,
// each handed to a backend. Arguments are taken from the message as they
// came, so that article texts ("ay") stay byte for byte; a call with other
// argument types gets an InvalidArgs error, a failed one an error named
// Tessaro.App.Error.* with the backend's German message.
class AppObject : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit AppObject(NewsBackend &backend);

    // Names every argument, so that bus tools show what each one means.
    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // Whether the message is a call of interface Tessaro.App (or of no
    // named interface); introspection and the bus's standard interfaces
    // are Qt's business.
    static bool isAppCall(const QDBusMessage &message);
    // The reply to a call of Tessaro.App, without sending it.
    QDBusMessage reply(const QDBusMessage &call);

    // A NewsImport call with its arguments as the interface has them.
    static bool isImport(const QDBusMessage &call);
    // For a backend with an import window: starts the import of such a
    // call; a reply only when it failed at once, otherwise importReply()
    // gives it.
    std::optional<QDBusMessage> beginImport(const QDBusMessage &call);
    // The reply to the oldest import begun, once the backend's answer has
    // come by until.
    std::optional<QDBusMessage> importReply(const QDBusMessage &call, QDeadlineTimer until);

private:
    QDBusMessage NewsGrpCount(const QDBusMessage &call);
    QDBusMessage NewsGrpName(const QDBusMessage &call);
    QDBusMessage NewsGrpOpen(const QDBusMessage &call);
    QDBusMessage NewsArtNoMin(const QDBusMessage &call);
    QDBusMessage NewsArtNoMax(const QDBusMessage &call);
    QDBusMessage NewsArtText(const QDBusMessage &call);
    QDBusMessage NewsImport(const QDBusMessage &call);
    QDBusMessage NewsGrpClose(const QDBusMessage &call);

    NewsBackend &m_backend;
};
