/*
 * Tests AutomationObject, which calls methods by name on a server over D-Bus, against a peer
 * process that each fixture test starts anew. A test creates an object for the peer's name, calls
 * it and compares either the result or the German error text, which automationErrorOf takes from
 * the exception. WarningCatcher collects what the bus itself reported. Calls come in three forms:
 * waiting calls, batches with a window, and sent calls whose replies are taken later. Timeout and
 * wait hook are shared by all objects, so the fixture resets them. The last tests run a bus daemon
 * of their own to check activation.
 */
#include "bus/Automation.h"
#include "bus/ServerHint.h"

#include "bus/BusTestPeer.h"
#include "platform/Error.h"
#include "support/WarningCatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the namespace of its argument. QString is global, so this has
// to stand outside the unnamed namespace, and failures then show readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {
const QString PeerName = QStringLiteral("Trovale.Test.Peer");

QByteArray bytesFrom(int first)
{
    QByteArray bytes;
    // The counter is an int because a byte could never exceed 255 and the loop would not end.
    // Starting at 0 gives 256 bytes including the null byte, starting at 1 gives 255 without it.
    for (int b = first; b <= 255; ++b)
        bytes.append(char(b));
    return bytes;
}


// The text of the AutomationError that f raises.
QString automationErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AutomationError &error) {
        return error.text();
    }
    // Returned when nothing was raised, so a missing error shows up as a text mismatch. Exceptions
    // of other types pass through and fail the test.
    return QStringLiteral("<kein Fehler>");
}

class AutomationTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running against a peer that did not start.
    void SetUp() override { ASSERT_TRUE(peer.isReady()) << peer.errors().toStdString(); }
    void TearDown() override
    {
        // A test that shortened the timeout to 300 ms would otherwise pass it on to the next one.
        setAutomationCallTimeout(DefaultAutomationCallTimeout);
        setAutomationWaitHook({});
    }

    // Built anew for each test, so a test may kill its peer without harming others.
    BusTestPeer peer{PeerName};
};

TEST_F(AutomationTest, CallsReachTheObjectAtThePathAndInterfaceOfTheProgId)
{
    // The peer answers only at /Trovale/Test/Peer, interface Trovale.Test.Peer.
    AutomationObject object(PeerName);
    EXPECT_EQ(object.callInt(QStringLiteral("Number")), 42);
    EXPECT_EQ(object.callString(QStringLiteral("Text")), QStringLiteral("zweiundvierzig"));
}

// However often a name comes and in whichever form, each call carries the
// member it names, also when the object has seen more names than it keeps.
TEST_F(AutomationTest, EachCallCarriesTheMethodItNames)
{
    AutomationObject object(PeerName);
    // The second round repeats names from the first, which the object may have dropped by then: 70
    // names, Fehlt00 to Fehlt69, pass through it in each round.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 70; ++i) {
            const QString name = QStringLiteral("Fehlt%1").arg(i, 2, 10, QLatin1Char('0'));
            SCOPED_TRACE(name.toStdString());
            // A new catcher for each call, so the check below sees only this call's warning.
            const WarningCatcher warnings;
            EXPECT_EQ(automationErrorOf([&] { object.callVoid(name); }),
                      QStringLiteral("Methode '%1' wird vom OLE-Objekt nicht unterstützt").arg(name));
            EXPECT_TRUE(warnings.text().endsWith(QStringLiteral("No such method ") + name))
                << warnings.text().toStdString();
            // The known methods are named as a Latin-1 string and as a UTF-16 literal, beside the
            // QString above, and have to reach the right member between the failing calls.
            EXPECT_EQ(object.callInt(QLatin1String("Number")), 42);
            EXPECT_EQ(object.callString(u"Text"), QStringLiteral("zweiundvierzig"));
        }
    }
}

TEST_F(AutomationTest, ArgumentsTravelWithTheirOwnBusTypes)
{
    // The signature is what the server saw: ay for bytes, s for text, i for a 32-bit integer, b
    // for a truth value. Several arguments join their letters in order, so bytes, text and two
    // truth values give aysbb.
    const struct
    {
        QVariantList arguments;
        const char *signature;
    } cases[] = {
        {{QByteArray("text")}, "ay"},
        {{QStringLiteral("de.test")}, "s"},
        {{qint32(-7)}, "i"},
        {{true}, "b"},
        {{QByteArray("a\r\n"), QStringLiteral("alt.test"), true, false}, "aysbb"},
        {{qint32(3), qint32(12)}, "ii"},
        {{}, ""},
    };
    AutomationObject object(PeerName);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(object.callString(QStringLiteral("Signature"), c.arguments),
                  QLatin1String(c.signature));
    }
}

TEST_F(AutomationTest, ByteTextsTravelUnchangedInBothDirections)
{
    AutomationObject object(PeerName);
    EXPECT_EQ(object.callBytes(QStringLiteral("AllBytes")), bytesFrom(0));
    EXPECT_EQ(object.callBytes(QStringLiteral("EchoBytes"), {bytesFrom(1)}), bytesFrom(1));
    // This round includes the null byte, which a byte array can carry although a bus string
    // cannot.
    EXPECT_EQ(object.callBytes(QStringLiteral("EchoBytes"), {bytesFrom(0)}), bytesFrom(0));
}

// An 8-bit text is what the program's conversion makes of the string,
// whether it is plain ASCII or not.
TEST_F(AutomationTest, AStringResultComesAsTheProgramsEightBitText)
{
    AutomationObject object(PeerName);
    for (const qint32 index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(object.callText8(u"NewsGrpName", {index}),
                  object.callString(u"NewsGrpName", {index}).toLocal8Bit());
    }
    // Comparing with toLocal8Bit alone would accept any encoding. The fixed bytes c3 a4 for ä pin
    // it to UTF-8.
    EXPECT_EQ(object.callText8(u"NewsGrpName", {1}), QByteArray("de.test.\xc3\xa4rger"));
}

TEST_F(AutomationTest, AnErrorReplyCarriesTheServersMessageWhole)
{
    AutomationObject object(PeerName);
    const WarningCatcher warnings;
    try {
        object.callVoid(QStringLiteral("Fail"));
        FAIL() << "no error";
    } catch (const AutomationError &error) {
        // The line breaks and the indentation of the server's message must survive.
        EXPECT_EQ(error.text(), QStringLiteral("Traceback (most recent call last):\n"
                                               "  File \"server.py\", line 7, in <module>\n"
                                               "ValueError: Gruppe kaputt"));
        EXPECT_EQ(error.kind(), QStringLiteral("Automatisierungsfehler"));
    }
    // An error that the server raised itself is shown to the user in full, so nothing is repeated
    // as a warning.
    EXPECT_EQ(warnings.text(), QString());
}

TEST_F(AutomationTest, FailedCallsBecomeAutomationErrors)
{
    // FailSilently sends an error without a message, and its error name then serves as the text.
    // Die has to be the last row, since the peer is gone after it.
    const struct
    {
        const char *method;
        const char *text;
    } cases[] = {
        {"NewsGrpFoo", "Methode 'NewsGrpFoo' wird vom OLE-Objekt nicht unterstützt"},
        {"FailSilently", "Trovale.Test.Error.Silent"},
        {"Die", "Das OLE-Objekt hat sich beendet, ohne auf 'Die' zu antworten."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        AutomationObject object(PeerName);
        EXPECT_EQ(automationErrorOf([&] { object.callVoid(QLatin1String(c.method)); }),
                  QString::fromUtf8(c.text));
    }
}

// Errors that D-Bus names come with English texts for developers: the user
// reads a German sentence, and the bus's reason goes to standard error.
TEST_F(AutomationTest, ErrorsOfTheBusReadAsGermanSentences)
{
    const QString unsupported = QStringLiteral("Methode 'BusError' wird vom OLE-Objekt nicht unterstützt");
    const QString failed = QStringLiteral("Der Sitzungsbus (D-Bus) konnte 'BusError' nicht ausführen.");
    // The peer's BusError method replies with the error name it is given. The four Unknown errors
    // share one sentence, both Invalid argument errors another, and names without a sentence of
    // their own fall back to the general one.
    const struct
    {
        const char *errorName;
        QString text;
    } cases[] = {
        {"org.freedesktop.DBus.Error.UnknownMethod", unsupported},
        {"org.freedesktop.DBus.Error.UnknownObject", unsupported},
        {"org.freedesktop.DBus.Error.UnknownInterface", unsupported},
        {"org.freedesktop.DBus.Error.UnknownProperty", unsupported},
        {"org.freedesktop.DBus.Error.InvalidArgs",
         QStringLiteral("Das OLE-Objekt hat die Argumente von 'BusError' nicht angenommen.")},
        {"org.freedesktop.DBus.Error.InvalidSignature",
         QStringLiteral("Das OLE-Objekt hat die Argumente von 'BusError' nicht angenommen.")},
        {"org.freedesktop.DBus.Error.AccessDenied",
         QStringLiteral("Der Sitzungsbus (D-Bus) verweigert den Aufruf von 'BusError'.")},
        {"org.freedesktop.DBus.Error.Failed", failed},
        {"org.freedesktop.DBus.Error.LimitsExceeded", failed},
        {"org.freedesktop.DBus.Error.NoMemory", failed},
        {"org.qtproject.QtDBus.Error.InvalidObjectPath", failed},
    };
    AutomationObject object(PeerName);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.errorName);
        const WarningCatcher warnings;
        EXPECT_EQ(automationErrorOf([&] {
                      object.callVoid(QStringLiteral("BusError"), {QLatin1String(c.errorName)});
                  }),
                  c.text);
        // The warning keeps the error name and the English reason, which the German sentence
        // leaves out.
        EXPECT_EQ(warnings.text(), QStringLiteral("D-Bus meldet zu 'BusError': %1: English reason "
                                                  "from the bus")
                                       .arg(QLatin1String(c.errorName)));
    }
}

// A server that owns the name but has no object at the ProgId's path, or
// not under its interface, lacks the method as far as the caller can tell.
TEST(AutomationObjectElsewhereTest, AMissingObjectOrInterfaceLacksTheMethod)
{
    // The object path comes from the name by turning dots into slashes: Trovale.Test.Woanders is
    // looked for at /Trovale/Test/Woanders.
    const QString name = QStringLiteral("Trovale.Test.Woanders");
    const struct
    {
        QStringList pathAndInterface;
        const char *reason;
    } cases[] = {
        {{QStringLiteral("/anderswo")}, "No such object path '/Trovale/Test/Woanders'"},
        {{QStringLiteral("/Trovale/Test/Woanders"), QStringLiteral("Trovale.Test.Anders")},
         "No such interface"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // Lives for one round only, since both rows use the same bus name.
        BusTestPeer peer(name, c.pathAndInterface);
        ASSERT_TRUE(peer.isReady()) << peer.errors().toStdString();
        AutomationObject object(name);
        const WarningCatcher warnings;
        // Creating the object succeeds because the name has an owner; only the call finds out that
        // nothing answers there.
        EXPECT_EQ(automationErrorOf([&] { object.callInt(QStringLiteral("NewsGrpCount")); }),
                  QStringLiteral("Methode 'NewsGrpCount' wird vom OLE-Objekt nicht unterstützt"));
        EXPECT_TRUE(warnings.text().contains(QLatin1String(c.reason))) << warnings.text().toStdString();
    }
}

TEST_F(AutomationTest, AReplyOfTheWrongTypeIsAnError)
{
    AutomationObject object(PeerName);
    // Results are not converted: a number is refused where a text is expected and the other way
    // round. The message gives both signatures, or "kein Ergebnis" for an empty reply. Mixed shows
    // that the whole signature counts, not only its first value.
    const struct
    {
        std::function<void()> call;
        const char *text;
    } cases[] = {
        {[&] { object.callInt(QStringLiteral("Text")); }, "'Text' ein Ergebnis vom falschen Typ "
                                                          "geliefert (erwartet: i, erhalten: s)."},
        {[&] { object.callInt(QStringLiteral("Nothing")); },
         "'Nothing' ein Ergebnis vom falschen Typ geliefert "
         "(erwartet: i, erhalten: kein Ergebnis)."},
        {[&] { object.callString(QStringLiteral("Number")); },
         "'Number' ein Ergebnis vom falschen Typ geliefert (erwartet: s, erhalten: i)."},
        {[&] { object.callString(QStringLiteral("AllBytes")); },
         "'AllBytes' ein Ergebnis vom falschen Typ geliefert (erwartet: s, erhalten: ay)."},
        {[&] { object.callText8(QStringLiteral("Number")); },
         "'Number' ein Ergebnis vom falschen Typ geliefert (erwartet: s, erhalten: i)."},
        {[&] { object.callText8(QStringLiteral("Mixed")); },
         "'Mixed' ein Ergebnis vom falschen Typ geliefert (erwartet: s, erhalten: xdasby)."},
        {[&] { object.callBytes(QStringLiteral("Text")); },
         "'Text' ein Ergebnis vom falschen Typ geliefert (erwartet: ay, erhalten: s)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(automationErrorOf(c.call),
                  QStringLiteral("Das OLE-Objekt hat auf ") + QString::fromUtf8(c.text));
    }
}

// Many calls under way at once still answer each in the order of its
// arguments, across several windows and a last window only partly full.
TEST_F(AutomationTest, CallsOfABatchAnswerInTheirOrder)
{
    const QVariantList kinds = {QVariant(qint32(7)), QVariant(QStringLiteral("x")), QVariant(QByteArray("y")),
                                QVariant(true)};
    // Stands in the same order as kinds, so one index picks an argument and its expected
    // signature.
    const QStringList signatures = {QStringLiteral("i"), QStringLiteral("s"), QStringLiteral("ay"),
                                    QStringLiteral("b")};
    QList<QVariantList> arguments;
    QStringList expected;
    for (int i = 0; i < 1001; ++i) {
        // The index runs 0, 2, 0, 3, 1 and so on. It moves by 2 or 3 each time, so neighbours
        // always differ in type and two swapped replies would show.
        arguments.append({kinds[(i * 7 / 3) % kinds.size()]});
        expected.append(signatures[(i * 7 / 3) % kinds.size()]);
    }
    AutomationObject object(PeerName);
    // A window of 1 has one call under way at a time, 64 makes 15 full windows and a rest of 41
    // calls, and 2000 is larger than the whole batch.
    for (const int window : {1, 64, 2000}) {
        SCOPED_TRACE(window);
        QStringList results;
        object.callEachString(QStringLiteral("Signature"), arguments,
                              [&](const QString &result) { results.append(result); }, window);
        EXPECT_EQ(results, expected);
    }
    QStringList none;
    // Without arguments there is no call, and the callback is not run.
    object.callEachString(QStringLiteral("Signature"), {}, [&](const QString &result) { none.append(result); });
    EXPECT_EQ(none, QStringList());
}

// A batch fails as its first failing call would alone.
TEST_F(AutomationTest, ABatchFailsAsItsFailingCallWould)
{
    AutomationObject object(PeerName);
    const WarningCatcher warnings;
    // The text of the same call made alone is the yardstick for the batch.
    const QString alone = automationErrorOf([&] { object.callString(QStringLiteral("Number")); });
    int taken = 0;
    const auto take = [&](const QString &) { ++taken; };
    EXPECT_EQ(automationErrorOf([&] { object.callEachString(QStringLiteral("Number"), {{}, {}, {}}, take, 2); }),
              alone);
    EXPECT_EQ(automationErrorOf([&] { object.callEachString(QStringLiteral("Fail"), {{}, {}}, take); }),
              automationErrorOf([&] { object.callString(QStringLiteral("Fail")); }));
    // The first call fails in both batches, so no result was handed over before the error.
    EXPECT_EQ(taken, 0);
}

// A failing call in the middle of a window: the results before it have
// been handed over, and no reply to the calls after it reaches a later call.
TEST_F(AutomationTest, AFailureInTheMiddleOfABatchLeavesTheObjectReady)
{
    AutomationObject object(PeerName);
    QStringList names;
    const auto take = [&](const QString &name) { names.append(name); };
    EXPECT_EQ(automationErrorOf([&] {
                  // The fourth call asks for index 7, which the peer refuses with "no group".
                  // Calls behind it may already be under way, and their replies have to be
                  // discarded.
                  object.callEachString(QStringLiteral("NewsGrpName"), {{0}, {1}, {2}, {7}, {0}, {1}, {2}}, take, 4);
              }),
              QStringLiteral("no group"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("de.test.eins"), QStringLiteral("de.test.ärger"),
                                  QStringLiteral("alt.binaries.bunt")}));
    // A reply left over from the broken batch would begin with index 0, so asking for 1 and then
    // for 2 and 1 would expose it.
    EXPECT_EQ(object.callString(QStringLiteral("NewsGrpName"), {qint32(1)}), QStringLiteral("de.test.ärger"));
    names.clear();
    object.callEachString(QStringLiteral("NewsGrpName"), {{2}, {1}}, take, 4);
    EXPECT_EQ(names, (QStringList{QStringLiteral("alt.binaries.bunt"), QStringLiteral("de.test.ärger")}));
}

TEST_F(AutomationTest, AStalledCallInABatchEndsAfterTheTimeout)
{
    setAutomationCallTimeout(300ms);
    AutomationObject object(PeerName);
    // The message gives the timeout in seconds with a German decimal comma, so 300 ms reads 0,3.
    EXPECT_EQ(automationErrorOf([&] { object.callEachString(QStringLiteral("Stall"), {{}, {}, {}}, [](const QString &) {}, 2); }),
              QStringLiteral("Zeitüberschreitung: Das OLE-Objekt hat auf 'Stall' nicht "
                             "innerhalb von 0,3 Sekunden geantwortet."));
    // The object remains usable after a timeout.
    EXPECT_EQ(object.callInt(QStringLiteral("Number")), 42);
}

// Calls sent without waiting reach the server in the order sent, and each
// take gives its own call's reply, in whatever order they are taken.
TEST_F(AutomationTest, SentCallsAnswerEachTheirOwnReplyInAnyOrderTaken)
{
    AutomationObject object(PeerName);
    std::vector<AutomationCall> calls;
    for (int i = 0; i < 40; ++i)
        calls.push_back(object.send(QStringLiteral("EchoBytes"), {QByteArray::number(i).repeated(i)}));
    AutomationCall number = object.send(QStringLiteral("Number"));
    AutomationCall names = object.send(QStringLiteral("NewsGrpName"), {qint32(1)});
    // The call sent last is taken first, so the replies to the 41 calls before it have to be kept
    // for their own takes.
    EXPECT_EQ(names.takeText8(), QString::fromUtf8("de.test.ärger").toLocal8Bit());
    // The odd calls are taken from the back and the even ones below from the front, so the order
    // of taking never matches the order of sending.
    for (int i = 39; i >= 0; i -= 2)
        EXPECT_EQ(calls[size_t(i)].takeBytes(), QByteArray::number(i).repeated(i)) << i;
    EXPECT_EQ(number.takeInt(), 42);
    for (int i = 0; i < 40; i += 2)
        EXPECT_EQ(calls[size_t(i)].takeBytes(), QByteArray::number(i).repeated(i)) << i;
}

// A failure belongs to its own call: it is raised when that call is taken,
// with the text the same call would raise when waited for, and calls sent
// after it go on.
TEST_F(AutomationTest, ASentCallRaisesItsFailureWhenTaken)
{
    AutomationObject object(PeerName);
    const QString alone = automationErrorOf([&] { object.callVoid(QStringLiteral("Fail")); });
    AutomationCall failing = object.send(QStringLiteral("Fail"));
    AutomationCall wrongType = object.send(QStringLiteral("Text"));
    AutomationCall after = object.send(QStringLiteral("Number"));
    // Taking the last call first must neither raise the failure of the first nor lose it.
    EXPECT_EQ(after.takeInt(), 42);
    EXPECT_EQ(automationErrorOf([&] { failing.takeVoid(); }), alone);
    // A wrong result type is also found only at the take, because send does not know which type is
    // expected.
    EXPECT_EQ(automationErrorOf([&] { wrongType.takeInt(); }),
              automationErrorOf([&] { object.callInt(QStringLiteral("Text")); }));
}

// A call sent behind a slow one waits for its turn at the server: its time
// counts from the last answer, so the server's whole timeout is its own.
TEST_F(AutomationTest, ACallBehindASlowOneHasTheWholeTimeout)
{
    // Both calls together need about 600 ms. If the second one's time ran from its sending, it
    // would expire at 400 ms although the server was working.
    setAutomationCallTimeout(400ms);
    AutomationObject object(PeerName);
    AutomationCall first = object.send(QStringLiteral("Work"), {qint32(300)});
    AutomationCall second = object.send(QStringLiteral("Work"), {qint32(300)});
    first.takeVoid();
    EXPECT_EQ(automationErrorOf([&] { second.takeVoid(); }), QStringLiteral("<kein Fehler>"));
    // A call that gets no answer still ends after the timeout.
    AutomationCall stalled = object.send(QStringLiteral("Stall"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(automationErrorOf([&] { stalled.takeVoid(); }),
              QStringLiteral("Zeitüberschreitung: Das OLE-Objekt hat auf 'Stall' nicht "
                             "innerhalb von 0,4 Sekunden geantwortet."));
    // The limit lies below the 400 ms because the timer may fire a little early.
    EXPECT_GE(clock.elapsed(), 350);
}

// A call dropped untaken leaves nothing behind: its reply reaches no later
// call, and a stalled one does not hold the object up.
TEST_F(AutomationTest, ADroppedCallLeavesTheObjectReady)
{
    AutomationObject object(PeerName);
    {
        AutomationCall stalled = object.send(QStringLiteral("Stall"));
        AutomationCall text = object.send(QStringLiteral("Text"));
        // Asking does not wait: a call without a reply answers false at once.
        EXPECT_FALSE(stalled.hasArrived());
    }
    EXPECT_EQ(object.callInt(QStringLiteral("Number")), 42);
    EXPECT_EQ(object.send(QStringLiteral("Text")).takeText8(), QByteArray("zweiundvierzig"));
}

TEST_F(AutomationTest, ASentCallHasArrivedOnceItsReplyIsThere)
{
    AutomationObject object(PeerName);
    AutomationCall number = object.send(QStringLiteral("Number"));
    QElapsedTimer clock;
    clock.start();
    // No take runs in this loop, so hasArrived has to notice the reply by itself. The ten seconds
    // only keep a failing test from hanging.
    while (!number.hasArrived() && clock.elapsed() < 10000)
        QThread::msleep(1);
    EXPECT_TRUE(number.hasArrived());
    EXPECT_EQ(number.takeInt(), 42);
}

// While a reply is awaited, the wait hook runs about once a slice, so that
// windows keep painting; a quick reply runs it never.
TEST_F(AutomationTest, TheWaitHookRunsWhileAReplyIsAwaited)
{
    int runs = 0;
    // The hook refers to the local counter, which ends with the test body; TearDown then removes
    // the hook.
    setAutomationWaitHook([&] { ++runs; });
    setAutomationCallTimeout(400ms);
    AutomationObject object(PeerName);
    for (int i = 0; i < 50; ++i)
        object.callInt(QStringLiteral("Number"));
    EXPECT_EQ(runs, 0);
    automationErrorOf([&] { object.callVoid(QStringLiteral("Stall")); });
    // Between 4 and 12 runs in 400 ms allow a slice of roughly 33 to 100 ms, which leaves room for
    // a busy machine.
    EXPECT_GE(runs, 4);
    EXPECT_LE(runs, 12);
    runs = 0;
    // Waiting in a take has to run the hook just as a waiting call does.
    AutomationCall stalled = object.send(QStringLiteral("Stall"));
    automationErrorOf([&] { stalled.takeVoid(); });
    EXPECT_GE(runs, 4);
}

// Only the four types of a late-bound call travel, and the bus would end a
// text at a null character: such a call is not sent at all.
TEST_F(AutomationTest, AnArgumentThatCannotTravelIsNotSent)
{
    // The check goes by type, not by value, so a 64-bit integer is refused as such. An empty
    // QVariant gets a reason of its own, and a null character is found inside a text of an
    // otherwise accepted type.
    const struct
    {
        QVariant value;
        const char *why;
    } cases[] = {
        {QVariant(2.5), "Der Typ double wird nicht unterstützt."},
        {QVariant(qint64(1) << 40), "Der Typ qlonglong wird nicht unterstützt."},
        {QVariant(QStringList{QStringLiteral("de.test")}), "Der Typ QStringList wird nicht unterstützt."},
        {QVariant(), "Es hat keinen Wert."},
        {QVariant(QStringLiteral("de.test") + QChar(0) + QStringLiteral("eins")), "Der Text enthält ein Nullzeichen."},
    };
    AutomationObject object(PeerName);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(automationErrorOf([&] { object.callInt(QStringLiteral("NewsGrpOpen"), {c.value}); }),
                  QStringLiteral("Argument 1 von 'NewsGrpOpen' kann nicht übertragen werden: ")
                      + QString::fromUtf8(c.why));
    }
    // The peer's log of calls is empty, which proves that the refusal came before anything was
    // sent.
    EXPECT_EQ(object.callString(QStringLiteral("CallLog")), QString());
}

TEST_F(AutomationTest, AReplyHandsOverEveryValueWithItsSignature)
{
    AutomationObject object(PeerName);
    const AutomationReply mixed = object.call(QStringLiteral("Mixed"));
    EXPECT_EQ(mixed.signature, QStringLiteral("xdasby"));
    // The first value does not fit into 32 bits, so a narrowed integer would show. The string
    // array arrives as a QVariantList, not as a QStringList, and the byte as uchar.
    EXPECT_EQ(mixed.values, (QVariantList{qint64(-5) << 40, 2.5,
                                          QVariantList{QStringLiteral("a"), QStringLiteral("ö")}, false,
                                          QVariant::fromValue(uchar(7))}));
    EXPECT_EQ(object.call(QStringLiteral("AllBytes")).values, QVariantList{bytesFrom(0)});
    const AutomationReply none = object.call(QStringLiteral("Nothing"));
    EXPECT_EQ(none.signature, QString());
    // An empty reply gives an empty list, not a list with one invalid value.
    EXPECT_EQ(none.values, QVariantList());
}

TEST_F(AutomationTest, AMethodWithoutResultAcceptsAnyReply)
{
    AutomationObject object(PeerName);
    EXPECT_NO_THROW(object.callVoid(QStringLiteral("Nothing")));
    // The 42 that comes back is ignored and is no type error.
    EXPECT_NO_THROW(object.callVoid(QStringLiteral("Number")));
}

TEST_F(AutomationTest, ANameWithoutOwnerOrActivationIsNotRegistered)
{
    const WarningCatcher warnings;
    // The error comes from the constructor, so a missing server is noticed before the first call.
    EXPECT_EQ(automationErrorOf([] { AutomationObject object(QStringLiteral("Trovale.Test.Niemand")); }),
              QStringLiteral("Klasse nicht registriert: Trovale.Test.Niemand"));
    // Only the start is compared, because the rest is the bus's own wording.
    EXPECT_TRUE(warnings.text().startsWith(
        QStringLiteral("D-Bus meldet zu Trovale.Test.Niemand: org.freedesktop.DBus.Error.ServiceUnknown: ")))
        << warnings.text().toStdString();
}

TEST_F(AutomationTest, NoBusIsAnErrorThatSaysSo)
{
    const WarningCatcher warnings;
    const QString text = automationErrorOf(
        [&] { AutomationObject object(PeerName, QStringLiteral("unix:path=/nonexistent/trovale-bus")); });
    EXPECT_EQ(text, QStringLiteral("Keine Verbindung zum Sitzungsbus (D-Bus).\n\n") + noBusHint());
    EXPECT_TRUE(warnings.text().startsWith(QStringLiteral("D-Bus meldet zu Trovale.Test.Peer: ")))
        << warnings.text().toStdString();
}

TEST_F(AutomationTest, AStalledServerEndsTheCallAfterTheTimeout)
{
    setAutomationCallTimeout(300ms);
    AutomationObject object(PeerName);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(automationErrorOf([&] { object.callVoid(QStringLiteral("Stall")); }),
              QStringLiteral("Zeitüberschreitung: Das OLE-Objekt hat auf 'Stall' nicht "
                             "innerhalb von 0,3 Sekunden geantwortet."));
    // libdbus's timer may fire a little early.
    EXPECT_GE(clock.elapsed(), 200);
    // Generous on purpose: it only shows that the short timeout applied, even on a slow machine.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(object.callInt(QStringLiteral("Number")), 42);
}

TEST_F(AutomationTest, AServerThatDiedBetweenCallsIsAnError)
{
    AutomationObject object(PeerName);
    // Proves that the connection worked before the peer was killed, so the later error can only
    // come from its end.
    ASSERT_EQ(object.callInt(QStringLiteral("Number")), 42);
    peer.kill();
    EXPECT_EQ(automationErrorOf([&] { object.callInt(QStringLiteral("Number")); }),
              QStringLiteral("Das OLE-Objekt ist nicht mehr erreichbar (Aufruf von 'Number')."));
}

TEST_F(AutomationTest, AnObjectStaysWithTheServerItWasCreatedOn)
{
    // A new server under the same name knows nothing of the old one's
    // handles; calls must not silently go there.
    AutomationObject object(PeerName);
    // The old peer has to give up the name before the successor can own it.
    peer.kill();
    BusTestPeer successor(PeerName);
    ASSERT_TRUE(successor.isReady()) << successor.errors().toStdString();
    EXPECT_EQ(automationErrorOf([&] { object.callInt(QStringLiteral("Number")); }),
              QStringLiteral("Das OLE-Objekt ist nicht mehr erreichbar (Aufruf von 'Number')."));
    // A new object binds to whoever owns the name now, which shows that the successor answers and
    // that only the old object refuses.
    EXPECT_EQ(AutomationObject(PeerName).callInt(QStringLiteral("Number")), 42);
}

// A bus daemon of the test's own whose service folder lists the given
// services (name -> command line), so that the bus can start them.
class ActivatingBus
{
public:
    // Service files and configuration have to be written before the daemon starts, since it is
    // given their paths on its command line. Afterwards isUp tells whether it came up.
    explicit ActivatingBus(const QList<QPair<QString, QString>> &services)
    {
        const QString serviceDir = m_dir.filePath(QStringLiteral("services"));
        QDir().mkpath(serviceDir);
        // For each pair one file named after the service, with the command line placed in Exec as
        // it is.
        for (const auto &[name, exec] : services)
            write(serviceDir + QLatin1Char('/') + name + QStringLiteral(".service"),
                  "[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n");
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        // The policy lets every client own names and send to all others, so the started peers need
        // no rules of their own.
        write(config, "<busconfig>\n"
                      "  <type>session</type>\n"
                      "  <listen>unix:tmpdir=/tmp</listen>\n"
                      "  <servicedir>" + serviceDir.toUtf8() + "</servicedir>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n");
        // With --nofork the daemon stays the direct child of m_daemon and can be ended through it.
        // With --print-address it writes its address to standard output, where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        // If nothing arrives within ten seconds, the address stays empty and isUp returns false.
        if (m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }

    ~ActivatingBus()
    {
        // Asks the daemon to end and kills it only if it has not done so after five seconds. The
        // last wait makes sure a killed process is gone before QProcess is destroyed.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    bool isUp() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }

private:
    static void write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }

    // Declared before the daemon and therefore destroyed after it, so the folder lasts as long as
    // the process that uses it.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

TEST(AutomationActivationTest, TheBusStartsARegisteredServer)
{
    const QString name = QStringLiteral("Trovale.Test.Activated");
    ActivatingBus bus({{name, BusTestPeer::program() + QLatin1Char(' ') + name}});
    ASSERT_TRUE(bus.isUp());

    // Nobody owns the name yet, so creating the object has to make the bus start the program.
    AutomationObject object(name, bus.address());
    EXPECT_EQ(object.callInt(QStringLiteral("Number")), 42);
    // The bus started this process, so no BusTestPeer here would end it; it is asked to quit
    // itself.
    object.callVoid(QStringLiteral("Quit"));
}

TEST(AutomationActivationTest, AServerThatCannotBeStartedIsNotRegistered)
{
    // The false program exits at once without taking the name, so the activation fails.
    const QString fails = QStandardPaths::findExecutable(QStringLiteral("false"));
    ASSERT_FALSE(fails.isEmpty());
    ActivatingBus bus({{QStringLiteral("Trovale.Test.Broken"), fails}});
    ASSERT_TRUE(bus.isUp());

    // The first name has a service file whose program fails, the second has none. The user reads
    // the same sentence for both.
    for (const QString &name : {QStringLiteral("Trovale.Test.Broken"),
                                QStringLiteral("Trovale.Test.Unlisted")}) {
        SCOPED_TRACE(name.toStdString());
        const WarningCatcher warnings;
        EXPECT_EQ(automationErrorOf([&] { AutomationObject object(name, bus.address()); }),
                  QStringLiteral("Klasse nicht registriert: %1").arg(name));
        EXPECT_TRUE(warnings.text().startsWith(QStringLiteral("D-Bus meldet zu %1: ").arg(name)))
            << warnings.text().toStdString();
    }
}
} // namespace
