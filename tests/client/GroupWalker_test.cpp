/*
 * Runs complete walks over the groups with DurchlaufeGruppen and checks the order of everything
 * that happens. The callbacks and the fake server write into one common log, which shows how they
 * interleave: preparation with the INI file, creation of the server object, a count, the start
 * callback, a second count, the groups, the finish callback and the release. The callbacks see the
 * current group through the walk-state globals and open it by setting them. Further tests let
 * single steps fail or answer false, and the last one checks how the path of the INI file is
 * derived.
 */
#include "client/GroupWalker.h"

#include "client/WalkState.h"
#include "platform/Error.h"
#include "platform/ProcessFacts.h"
#include "support/FakeNewsServer.h"

#include <gtest/gtest.h>

namespace {

class GroupWalkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetWalkState();
        // The dot in the directory name must not be taken for the start of an extension.
        setProcessFacts({QStringLiteral("/opt/my.app/trovale"), 0});
        world.addGroup("de.a", 1, 3);
        world.addGroup("de.b", 5, 4);
        world.installFactory();
        // Looks at IniDatei at the moment the server object is released, which makes the order of
        // the two releases visible in the log.
        world.onRelease = [this] {
            world.log.append(IniDatei ? QStringLiteral("(ini still open)")
                                      : QStringLiteral("(ini already released)"));
        };
    }

    void TearDown() override
    {
        // The factory refers to the fixture's world and has to go before it does.
        setNewsServerFactory({});
        resetWalkState();
    }

    // Callbacks that log what they see; the group callback opens groups
    // named in openGroups and answers groupAnswer.
    WalkCallbacks loggingCallbacks()
    {
        WalkCallbacks callbacks;
        callbacks.vorbereiten = [this](IniFile &ini) {
            world.log.append(QStringLiteral("Vorbereiten(%1)").arg(QString::fromUtf8(ini.path())));
            return prepareAnswer;
        };
        callbacks.anfangen = [this] {
            world.log.append(QStringLiteral("Anfangen(%1)").arg(GruppenAnzahl));
            return startAnswer;
        };
        callbacks.gruppeBearbeiten = [this] {
            world.log.append(QStringLiteral("Gruppe(%1,%2,%3,%4)")
                                 .arg(GruppenNr)
                                 .arg(QString::fromUtf8(GruppenName))
                                 .arg(GruppeOffen)
                                 .arg(ArtikelNr));
            // Marks the group as open without asking the server, so no NewsGrpOpen appears in the
            // log. The handle is derived from the group number, which lets a close be matched to
            // its group: group 1 is closed as NewsGrpClose(41).
            if (openGroups.contains(GruppenName)) {
                GruppeOffen = true;
                GruppenHandle = 40 + GruppenNr;
            }
            // Throws after the group has been marked open, so that a test can see whether the walk
            // still closes it.
            if (groupCallbackThrows)
                throw Error(QStringLiteral("im Rückruf"));
            return groupAnswer;
        };
        callbacks.abschliessen = [this] { world.log.append(QStringLiteral("Abschliessen")); };
        return callbacks;
    }

    FakeNewsWorld world;
    bool prepareAnswer = true;
    bool startAnswer = true;
    bool groupAnswer = true;
    bool groupCallbackThrows = false;
    QByteArrayList openGroups;
};

// The first count goes to the start callback as GruppenAnzahl, and the second one bounds the loop.
// Group numbers start at 1 while the server's index starts at 0. Each group begins closed and
// without an article, and only de.a is closed afterwards because its callback opened it.
TEST_F(GroupWalkerTest, BatchWalkCallsEverythingInOrderAndClosesOpenedGroups)
{
    openGroups = {"de.a"};
    DurchlaufeGruppen(loggingCallbacks());

    const QStringList expected = {
        QStringLiteral("Vorbereiten(/opt/my.app/trovale.ini)"),
        QStringLiteral("create(Tessaro.App)"),
        QStringLiteral("NewsGrpCount"),
        QStringLiteral("Anfangen(2)"),
        QStringLiteral("NewsGrpCount"),
        // Names are asked for ahead of their groups.
        QStringLiteral("NewsGrpName(0)"),
        QStringLiteral("NewsGrpName(1)"),
        QStringLiteral("Gruppe(1,de.a,0,-1)"),
        QStringLiteral("NewsGrpClose(41)"),
        QStringLiteral("Gruppe(2,de.b,0,-1)"),
        QStringLiteral("Abschliessen"),
        QStringLiteral("release"),
        QStringLiteral("(ini still open)"),
    };
    EXPECT_EQ(world.log, expected);
    EXPECT_EQ(Server, nullptr);
    EXPECT_EQ(IniDatei, nullptr);
}

// A false answer from the preparation ends the walk before a server object is created.
TEST_F(GroupWalkerTest, ConfigureModeOnlyReleasesTheIniFile)
{
    prepareAnswer = false;
    DurchlaufeGruppen(loggingCallbacks());

    EXPECT_EQ(world.log, QStringList{QStringLiteral("Vorbereiten(/opt/my.app/trovale.ini)")});
    EXPECT_EQ(world.objectsCreated, 0);
    EXPECT_EQ(IniDatei, nullptr);
}

TEST_F(GroupWalkerTest, StartCallbackAnsweringFalseSkipsGroupsAndFinish)
{
    startAnswer = false;
    DurchlaufeGruppen(loggingCallbacks());

    // Leaves out the preparation, the creation and the first count. The second count is missing
    // from the rest, so it is made only after the start callback has agreed.
    EXPECT_EQ(world.log.mid(3), (QStringList{QStringLiteral("Anfangen(2)"), QStringLiteral("release"),
                                             QStringLiteral("(ini still open)")}));
}

// A false answer from the group callback is an ordinary end of the walk: the finish callback still
// runs. The walk does not close the current group in this case.
TEST_F(GroupWalkerTest, GroupCallbackAnsweringFalseStopsAndLeavesTheGroupOpen)
{
    openGroups = {"de.a"};
    groupAnswer = false;
    DurchlaufeGruppen(loggingCallbacks());

    EXPECT_EQ(world.log.mid(5), (QStringList{QStringLiteral("NewsGrpName(0)"), QStringLiteral("NewsGrpName(1)"),
                                             QStringLiteral("Gruppe(1,de.a,0,-1)"),
                                             QStringLiteral("Abschliessen"), QStringLiteral("release"),
                                             QStringLiteral("(ini still open)")}));
    // The name of the second group had already been requested ahead and is given up when the walk
    // stops.
    EXPECT_EQ(world.dropped, QStringList{QStringLiteral("NewsGrpName(1)")});
}

TEST_F(GroupWalkerTest, ZeroGroupsStillStartsAndFinishes)
{
    world.groups.clear();
    DurchlaufeGruppen(loggingCallbacks());

    EXPECT_EQ(world.log.mid(3), (QStringList{QStringLiteral("Anfangen(0)"), QStringLiteral("NewsGrpCount"),
                                             QStringLiteral("Abschliessen"), QStringLiteral("release"),
                                             QStringLiteral("(ini still open)")}));
}

// The start callback hears of two groups, but only one is walked. GruppenAnzahl keeps the first
// count, so it need not match the number of groups visited.
TEST_F(GroupWalkerTest, SecondCountDecidesHowManyGroupsAreWalked)
{
    world.secondCount = 1;
    DurchlaufeGruppen(loggingCallbacks());

    EXPECT_TRUE(world.log.contains(QStringLiteral("Anfangen(2)")));
    EXPECT_TRUE(world.log.contains(QStringLiteral("Gruppe(1,de.a,0,-1)")));
    EXPECT_FALSE(world.log.contains(QStringLiteral("NewsGrpName(1)")));
    EXPECT_EQ(GruppenAnzahl, 2);
}

TEST_F(GroupWalkerTest, GroupStateIsResetBeforeEveryGroup)
{
    openGroups = {"de.a", "de.b"};
    // The callbacks do not change ArtikelNr, so a missing reset would show as 17 in the group
    // lines. GruppeOffen would likewise still be true from de.a when de.b begins.
    ArtikelNr = 17;
    DurchlaufeGruppen(loggingCallbacks());

    EXPECT_TRUE(world.log.contains(QStringLiteral("Gruppe(2,de.b,0,-1)")));
    EXPECT_TRUE(world.log.contains(QStringLiteral("NewsGrpClose(42)")));
}

TEST_F(GroupWalkerTest, GroupNumberIsSetBeforeTheNameIsAsked)
{
    world.failOn = QStringLiteral("NewsGrpName(1)");
    EXPECT_THROW(DurchlaufeGruppen(loggingCallbacks()), AutomationError);
    // Index 1 belongs to group 2, so the number already points to the group whose name could not
    // be read.
    EXPECT_EQ(GruppenNr, 2);
}

// A name asked for ahead fails the walk only when its group comes: the
// groups before it are walked and closed as if each call had waited.
TEST_F(GroupWalkerTest, ANameThatFailsAheadEndsTheWalkAtItsGroup)
{
    // With the two groups from SetUp there are 202. de.mehr.98 has index 100, is group 101 and
    // gets the handle 141. The failing index 101 belongs to group 102.
    for (int i = 0; i < 200; ++i)
        world.addGroup("de.mehr." + QByteArray::number(i), 1, 0);
    openGroups = {"de.a", "de.mehr.98"};
    world.failOn = QStringLiteral("NewsGrpName(101)");

    EXPECT_THROW(DurchlaufeGruppen(loggingCallbacks()), AutomationError);

    EXPECT_EQ(GruppenNr, 102);
    EXPECT_TRUE(world.log.contains(QStringLiteral("Gruppe(101,de.mehr.98,0,-1)")));
    EXPECT_TRUE(world.log.contains(QStringLiteral("NewsGrpClose(141)")));
    EXPECT_FALSE(world.log.contains(QStringLiteral("Abschliessen")));
    // No more than a bounded number of names went ahead.
    EXPECT_FALSE(world.log.contains(QStringLiteral("NewsGrpName(166)")));
    // With at most 65 names outstanding and index 101 the next one needed, the furthest request is
    // index 165. That is why 166 must not appear in the log.
    EXPECT_LE(world.peakUnanswered.value(QStringLiteral("NewsGrpName")), 65);
}

// The last index is the count minus one, which for the smallest qint32 no longer fits the type.
// The first count is still valid, so the error comes only after the start callback.
TEST_F(GroupWalkerTest, LastIndexArithmeticOverflowIsAnError)
{
    world.secondCount = std::numeric_limits<qint32>::min();
    EXPECT_THROW(DurchlaufeGruppen(loggingCallbacks()), IntegerOverflow);
    EXPECT_FALSE(world.log.contains(QStringLiteral("Abschliessen")));
}

// Wherever an error leaves the walk, the server object goes first, then the
// INI file object; the finish callback does not run and an open group stays open.
struct FailureCase
{
    const char *name;
    // Empty where the failure comes from creating the object or from the callback.
    const char *failOn;
    bool failCreate;
    bool groupCallbackThrows;
};

class GroupWalkerFailureTest : public GroupWalkerTest,
                               public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(GroupWalkerFailureTest, CleansUpServerThenIniAndPassesTheError)
{
    const FailureCase &c = GetParam();
    world.failOn = QString::fromLatin1(c.failOn);
    world.failCreate = c.failCreate;
    groupCallbackThrows = c.groupCallbackThrows;
    openGroups = {"de.a"};

    // Error also matches the more specific AutomationError that a failing server call throws.
    EXPECT_THROW(DurchlaufeGruppen(loggingCallbacks()), Error);

    EXPECT_EQ(Server, nullptr);
    EXPECT_EQ(IniDatei, nullptr);
    EXPECT_EQ(world.objectsAlive, 0);
    EXPECT_FALSE(world.log.contains(QStringLiteral("Abschliessen")));
    // Checked only for the throwing callback. In the case "close" the failing call is itself in
    // the log, and the remaining cases fail before a group is open.
    if (c.groupCallbackThrows) {
        EXPECT_FALSE(world.log.contains(QStringLiteral("NewsGrpClose(41)")));
    }
    // If the creation failed, there is no object whose release could have written the line.
    if (world.objectsCreated > 0) {
        EXPECT_EQ(world.log.last(), QStringLiteral("(ini still open)"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GroupWalkerFailureTest,
    ::testing::Values(FailureCase{"create", "", true, false},
                      FailureCase{"firstCount", "NewsGrpCount", false, false},
                      FailureCase{"name", "NewsGrpName(0)", false, false},
                      FailureCase{"groupCallback", "", false, true},
                      FailureCase{"close", "NewsGrpClose", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The preparation already receives the INI file object, so that object has to be released even
// though no server object follows.
TEST_F(GroupWalkerTest, ErrorInPreparationReleasesTheIniFileWithoutServer)
{
    WalkCallbacks callbacks = loggingCallbacks();
    callbacks.vorbereiten = [](IniFile &) -> bool { throw Error(QStringLiteral("kaputt")); };

    EXPECT_THROW(DurchlaufeGruppen(callbacks), Error);
    EXPECT_EQ(world.objectsCreated, 0);
    EXPECT_EQ(IniDatei, nullptr);
}

TEST(IniPath, ReplacesTheExtensionAfterTheLastSlash)
{
    // Only the last extension is replaced, so trovale.x.y becomes trovale.x.ini, and a name
    // without one gets .ini appended. A path is handled as plain bytes: \xE9 and \xFF are not
    // valid UTF-8 here and have to come through unchanged, which a detour through decoded text
    // would not guarantee.
    const struct
    {
        const char *exe;
        const char *ini;
    } cases[] = {
        {"/opt/my.app/trovale", "/opt/my.app/trovale.ini"},
        {"/opt/app/trovale.bin", "/opt/app/trovale.ini"},
        {"/opt/app/trovale.x.y", "/opt/app/trovale.x.ini"},
        {"/home/ä ö/trovale", "/home/ä ö/trovale.ini"},
        {"trovale", "trovale.ini"},
        {"/home/caf\xE9\xFF/trovale", "/home/caf\xE9\xFF/trovale.ini"},
        {"/home/caf\xE9.\xFF/trovale\xE9.x", "/home/caf\xE9.\xFF/trovale\xE9.ini"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(iniPathFor(c.exe), QByteArray(c.ini)) << c.exe;
}

} // namespace
