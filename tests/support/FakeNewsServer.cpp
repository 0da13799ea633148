#include "support/FakeNewsServer.h"

#include "platform/Error.h"

void FakeNewsWorld::addGroup(const QByteArray &name, qint32 min, qint32 max)
{
    FakeGroup group;
    group.name = name;
    group.min = min;
    group.max = max;
    for (qint64 n = min; n <= max && n - min < 100000; ++n)
        group.articles.insert(qint32(n), name + " article " + QByteArray::number(n) + "\r\n");
    groups.append(group);
}

void FakeNewsWorld::installFactory()
{
    setNewsServerFactory([this](const QString &progId) -> std::unique_ptr<NewsServer> {
        log.append(QStringLiteral("create(%1)").arg(progId));
        if (failCreate)
            throw AutomationError(QStringLiteral("Klasse nicht registriert"));
        return std::make_unique<FakeNewsServer>(*this);
    });
}

FakeNewsServer::FakeNewsServer(FakeNewsWorld &world) : m_world(world)
{
    ++m_world.objectsCreated;
    ++m_world.objectsAlive;
}

FakeNewsServer::~FakeNewsServer()
{
    --m_world.objectsAlive;
    m_world.log.append(QStringLiteral("release"));
    if (m_world.onRelease)
        m_world.onRelease();
}

void FakeNewsServer::record(const QString &call)
{
    m_world.log.append(call);
    if (!m_world.failOn.isEmpty() && call.startsWith(m_world.failOn))
        throw AutomationError(QStringLiteral("Fehler im Server bei %1").arg(call));
}

FakeGroup &FakeNewsServer::groupOf(qint32 handle)
{
    if (handle < 1 || handle > m_world.groups.size())
        throw AutomationError(QStringLiteral("Unbekanntes Handle"));
    return m_world.groups[handle - 1];
}

qint32 FakeNewsServer::NewsGrpCount()
{
    record(QStringLiteral("NewsGrpCount"));
    ++m_countCalls;
    if (m_countCalls == 2 && m_world.secondCount)
        return *m_world.secondCount;
    return qint32(m_world.groups.size());
}

QByteArray FakeNewsServer::NewsGrpName(qint32 index)
{
    record(QStringLiteral("NewsGrpName(%1)").arg(index));
    if (index < 0 || index >= m_world.groups.size())
        throw AutomationError(QStringLiteral("Unbekannte Gruppe"));
    return m_world.groups[index].name;
}

qint32 FakeNewsServer::NewsGrpOpen(const QByteArray &group)
{
    record(QStringLiteral("NewsGrpOpen(%1)").arg(QString::fromUtf8(group)));
    for (qsizetype i = 0; i < m_world.groups.size(); ++i) {
        if (m_world.groups[i].name == group)
            return qint32(i + 1);
    }
    throw AutomationError(QStringLiteral("Gruppe nicht gefunden"));
}

qint32 FakeNewsServer::NewsArtNoMin(qint32 handle)
{
    record(QStringLiteral("NewsArtNoMin(%1)").arg(handle));
    return groupOf(handle).min;
}

qint32 FakeNewsServer::NewsArtNoMax(qint32 handle)
{
    record(QStringLiteral("NewsArtNoMax(%1)").arg(handle));
    return groupOf(handle).max;
}

QByteArray FakeNewsServer::NewsArtText(qint32 handle, qint32 number)
{
    record(QStringLiteral("NewsArtText(%1,%2)").arg(handle).arg(number));
    return groupOf(handle).articles.value(number);
}

void FakeNewsServer::NewsImport(const QByteArray &text, const QByteArray &group,
                                bool keepsMessageId, bool secondFlag)
{
    record(QStringLiteral("NewsImport(%1)").arg(QString::fromUtf8(group)));
    m_world.imported.append({group, text});
    m_world.importFlags.append({keepsMessageId, secondFlag});
}

void FakeNewsServer::NewsGrpClose(qint32 handle)
{
    record(QStringLiteral("NewsGrpClose(%1)").arg(handle));
}
