#pragma once

#include "TessaroContract.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

// The answer to a call that went without waiting for it. Taken once:
// taking waits for it and raises what the call would have raised.
class NewsCall
{
public:
    virtual ~NewsCall() = default;

    // Whether the answer has come, so that taking it would not wait.
    virtual bool hasArrived() = 0;
    // The answer of NewsGrpName (8-bit text) or NewsArtText (bytes).
    virtual QByteArray takeText() = 0;
    // For a call whose answer is no value: its failure, if any.
    virtual void takeDone() = 0;
};
using NewsCallPtr = std::unique_ptr<NewsCall>;

// A call made at once, its answer or failure held until taken.
NewsCallPtr answeredCall(const std::function<QByteArray()> &call);

// The news server's automation object with the eight operations the program
// calls. Group names are 8-bit text; article texts are bytes, unchanged.
// Every failed call raises AutomationError.
class NewsServer
{
public:
    virtual ~NewsServer() = default;

    virtual qint32 NewsGrpCount() = 0;
    virtual QByteArray NewsGrpName(qint32 index) = 0;
    // Told how many names have come so far, after each name.
    using NamesReceived = std::function<void(qint32 received)>;
    // Appends the names of groups 0 to count - 1 in order, as NewsGrpName
    // gives them one by one, up to a failing one; a server object may
    // overlap the calls.
    virtual void NewsGrpNames(qint32 count, QByteArrayList &names, const NamesReceived &received = {})
    {
        for (qint32 index = 0; index < count; ++index) {
            names.append(NewsGrpName(index));
            if (received)
                received(index + 1);
        }
    }
    virtual qint32 NewsGrpOpen(const QByteArray &group) = 0;
    virtual qint32 NewsArtNoMin(qint32 handle) = 0;
    virtual qint32 NewsArtNoMax(qint32 handle) = 0;
    virtual QByteArray NewsArtText(qint32 handle, qint32 number) = 0;
    // keepsMessageId is true when the text keeps the Message-ID under which
    // the server holds it; reserved is always false.
    virtual void NewsImport(const QByteArray &text, const QByteArray &group,
                            bool keepsMessageId, bool reserved) = 0;
    virtual void NewsGrpClose(qint32 handle) = 0;

    // The same calls, sent without waiting for their answers; the server
    // gets every call in the order it is sent. A server object that cannot
    // overlap calls makes each at once.
    virtual NewsCallPtr sendNewsGrpName(qint32 index)
    {
        return answeredCall([&] { return NewsGrpName(index); });
    }
    virtual NewsCallPtr sendNewsArtText(qint32 handle, qint32 number)
    {
        return answeredCall([&] { return NewsArtText(handle, number); });
    }
    virtual NewsCallPtr sendNewsImport(const QByteArray &text, const QByteArray &group, bool keepsMessageId,
                                       bool reserved)
    {
        return answeredCall([&] {
            NewsImport(text, group, keepsMessageId, reserved);
            return QByteArray();
        });
    }
};

inline const QString TessaroProgId = TessaroContract::BusName;

using NewsServerFactory = std::function<std::unique_ptr<NewsServer>(const QString &progId)>;

// Creates the automation object for a ProgID; raises AutomationError when
// it cannot be created. The entry point installs the real factory; tests
// install fakes.
std::unique_ptr<NewsServer> createNewsServer(const QString &progId = TessaroProgId);
void setNewsServerFactory(NewsServerFactory factory);
