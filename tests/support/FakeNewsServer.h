#pragma once

#include "client/NewsServer.h"

#include <QByteArrayList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// An in-process news server for tests: groups with numbered articles, a
// shared log of every call ("NewsGrpOpen(de.test)", ...) and errors on
// request. Several server objects made by installFactory() share one
// FakeNewsWorld.
struct FakeGroup
{
    QByteArray name;
    qint32 min = 1;
    qint32 max = 0;
    QMap<qint32, QByteArray> articles; // number -> text
};

struct FakeNewsWorld
{
    QList<FakeGroup> groups;
    QStringList log;                       // every call, in order
    QList<QPair<QByteArray, QByteArray>> imported; // (group, text)
    QList<QPair<bool, bool>> importFlags;
    std::optional<qint32> secondCount;     // answer of the second NewsGrpCount
    QString failOn;                        // a call whose log line starts so fails
    QStringList failOnEach;                // so does each of these; "...#N" the Nth such call
    // Calls sent without waiting (NewsServer::send...) are made at once,
    // in the order sent; with answersLate their answers come only when
    // the caller waits for them.
    bool answersLate = false;
    std::function<void(const QString &call)> onAnswerTaken;
    QStringList dropped;                   // calls whose answers were never taken
    QStringList unanswered;                // calls sent and not yet taken
    QMap<QString, int> peakUnanswered;     // by method, most at once
    qsizetype importBytesUnanswered = 0;
    qsizetype peakImportBytes = 0;
    int objectsCreated = 0;
    int objectsAlive = 0;
    bool failCreate = false;
    std::function<void()> onRelease;       // runs when a server object is released

    void addGroup(const QByteArray &name, qint32 min, qint32 max);
    // Installs a factory whose objects work on this world.
    void installFactory();
};

class FakeNewsServer : public NewsServer
{
public:
    explicit FakeNewsServer(FakeNewsWorld &world);
    ~FakeNewsServer() override;

    qint32 NewsGrpCount() override;
    QByteArray NewsGrpName(qint32 index) override;
    qint32 NewsGrpOpen(const QByteArray &group) override;
    qint32 NewsArtNoMin(qint32 handle) override;
    qint32 NewsArtNoMax(qint32 handle) override;
    QByteArray NewsArtText(qint32 handle, qint32 number) override;
    void NewsImport(const QByteArray &text, const QByteArray &group, bool keepsMessageId,
                    bool secondFlag) override;
    void NewsGrpClose(qint32 handle) override;

    NewsCallPtr sendNewsGrpName(qint32 index) override;
    NewsCallPtr sendNewsArtText(qint32 handle, qint32 number) override;
    NewsCallPtr sendNewsImport(const QByteArray &text, const QByteArray &group, bool keepsMessageId,
                               bool reserved) override;

private:
    NewsCallPtr sent(const QString &method, qsizetype importBytes, const std::function<QByteArray()> &call);
    void record(const QString &call);
    FakeGroup &groupOf(qint32 handle);

    FakeNewsWorld &m_world;
    int m_countCalls = 0;
};
