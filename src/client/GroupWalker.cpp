#include "client/GroupWalker.h"

#include "client/WalkState.h"
#include "platform/CheckedMath.h"
#include "platform/ProcessFacts.h"

namespace {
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
    for (qint32 i = 0; i <= lastIndex; ++i) {
        GruppenNr = i + 1;
        GruppenName = Server->NewsGrpName(i);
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
