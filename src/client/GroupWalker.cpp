#include "client/GroupWalker.h"

#include "client/CallsInFlight.h"
#include "client/WalkState.h"
#include "platform/CheckedMath.h"
#include "platform/ProcessFacts.h"

#include <deque>

namespace {
// The names of the groups 0 to count - 1, asked for ahead of the group at
// hand: asking changes nothing, so a name may go before the calls of the
// groups before it.
class GroupNamesAhead
{
public:
    GroupNamesAhead(NewsServer &server, qint32 count) : m_server(server), m_count(count) {}

    // The name of group index, or the failure of its call; indexes are
    // taken one after another from 0.
    QByteArray take(qint32 index)
    {
        const qint64 lastToSend = qMin(qint64(index) + InFlight::NamesAhead, qint64(m_count) - 1);
        for (; m_sent <= lastToSend; ++m_sent)
            m_underWay.push_back(m_server.sendNewsGrpName(qint32(m_sent)));
        Q_ASSERT(!m_underWay.empty() && m_sent - qint64(m_underWay.size()) == index);
        const NewsCallPtr call = std::move(m_underWay.front());
        m_underWay.pop_front();
        return call->takeText();
    }

private:
    NewsServer &m_server;
    qint32 m_count;
    qint64 m_sent = 0;
    std::deque<NewsCallPtr> m_underWay; // the groups m_sent - size() to m_sent - 1
};

// Releases the server object and then the INI file object however the walk
// ends; a group callback's error included.
struct WalkCleanup
{
    ~WalkCleanup()
    {
        Server.reset();
        IniDatei.reset();
    }
};

void walkGroups(const WalkCallbacks &callbacks)
{
    const qint32 lastIndex = checkedSub(Server->NewsGrpCount(), 1);
    GroupNamesAhead names(*Server, lastIndex + 1);
    for (qint32 i = 0; i <= lastIndex; ++i) {
        GruppenNr = i + 1;
        GruppenName = names.take(i);
        GruppeOffen = false;
        ArtikelNr = -1;
        if (!callbacks.gruppeBearbeiten())
            return; // the group a callback left open stays open
        if (GruppeOffen)
            Server->NewsGrpClose(GruppenHandle);
    }
}
} // namespace

void DurchlaufeGruppen(const WalkCallbacks &callbacks)
{
    WalkCleanup cleanup;
    IniDatei = std::make_unique<IniFile>(iniPathFor(processFacts().executablePath));
    if (!callbacks.vorbereiten(*IniDatei))
        return;

    Server = createNewsServer(TessaroProgId);
    GruppenAnzahl = Server->NewsGrpCount();
    if (!callbacks.anfangen())
        return;
    walkGroups(callbacks);
    callbacks.abschliessen();
}
