#include "E2eTest.h"
#include "TessaroContract.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace C = TessaroContract;

namespace {
const QByteArray Article = "Path: x\r\nSubject: Hallo\r\nMessage-ID: <1@x>\r\n\r\nText\r\n";

// The contract of Tessaro.App as a client on the bus sees it.
class Contract : public E2eTest
{
protected:
    // Returns the first value of the reply. A reply without values, as from a method that returns
    // nothing, gives an invalid QVariant and no failure. An error reply is recorded as a failure
    // but the test goes on, so open(), min() and max() then return 0.
    QVariant answer(const QString &method, const QVariantList &arguments = {})
    {
        const QDBusMessage reply = callStandin(method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << method.toStdString() << ": " << reply.errorMessage().toStdString();
            return {};
        }
        return reply.arguments().value(0);
    }

    qint32 open(const QString &group) { return answer(C::NewsGrpOpen.name, {group}).toInt(); }
    qint32 min(qint32 handle) { return answer(C::NewsArtNoMin.name, {handle}).toInt(); }
    qint32 max(qint32 handle) { return answer(C::NewsArtNoMax.name, {handle}).toInt(); }
    // Returns the QVariant rather than the bytes, so that tests can check the type that came over
    // the bus as well.
    QVariant text(qint32 handle, qint32 number) { return answer(C::NewsArtText.name, {handle, number}); }
    // The last argument of the call is the one that introspection names "reserved"; the tests here
    // pass false for it.
    void import(const QByteArray &text, const QString &group, bool keepsId = true)
    {
        answer(C::NewsImport.name, {text, group, keepsId, false});
    }
};

TEST_F(Contract, GroupsAreCountedAndNamedInListOrder)
{
    createGroup("de.b");
    createGroup("at.a");
    // The store takes the name as UTF-8 bytes, while on the bus it is a string. The last check
    // opens the group by that string, so both forms must lead to the same group.
    createGroup("de.gr\xc3\xbc\xc3\x9f\x65");
    startStandin();

    EXPECT_EQ(answer(C::NewsGrpCount.name), QVariant(3));
    EXPECT_EQ(answer(C::NewsGrpName.name, {0}), QVariant(QStringLiteral("de.b")));
    EXPECT_EQ(answer(C::NewsGrpName.name, {1}), QVariant(QStringLiteral("at.a")));
    EXPECT_EQ(answer(C::NewsGrpName.name, {2}), QVariant(QString::fromUtf8("de.gr\xc3\xbc\xc3\x9f\x65")));
    EXPECT_EQ(max(open(QString::fromUtf8("de.gr\xc3\xbc\xc3\x9f\x65"))), 0);
}

TEST_F(Contract, RangeFollowsPostsAndExpiry)
{
    createGroup("de.test");
    startStandin();
    const qint32 handle = open(QStringLiteral("de.test"));
    // An empty group is told by its lowest number being one above its highest.
    EXPECT_EQ(min(handle), 1);
    EXPECT_EQ(max(handle), 0);

    // These articles arrive after the group was opened, so the range must be read anew at each
    // call and not fixed when the handle is made.
    for (int i = 0; i < 3; ++i)
        post("de.test", Article);
    EXPECT_EQ(min(handle), 1);
    EXPECT_EQ(max(handle), 3);

    // 3 is the lowest number to keep, so articles 1 and 2 go.
    expire("de.test", 3);
    EXPECT_EQ(min(handle), 3);
    EXPECT_EQ(max(handle), 3);

    // Now no article is left, but the highest number stays 3, so numbers that were used once are
    // not given out again.
    expire("de.test", 4);
    EXPECT_EQ(min(handle), 4);
    EXPECT_EQ(max(handle), 3);
}

TEST_F(Contract, ManyHandlesStayOpenUntilClosed)
{
    createGroup("de.a");
    createGroup("de.b");
    post("de.b", Article);
    startStandin();

    // Opening the same group twice must give two separate handles: closing a1 below leaves a2
    // usable.
    const qint32 a1 = open(QStringLiteral("de.a"));
    const qint32 a2 = open(QStringLiteral("de.a"));
    const qint32 b = open(QStringLiteral("de.b"));
    EXPECT_NE(a1, a2);
    EXPECT_NE(a1, b);
    EXPECT_EQ(max(a1), 0);
    EXPECT_EQ(max(b), 1);

    answer(C::NewsGrpClose.name, {a1});
    // Called directly because answer() would count the expected error as a failure.
    const QDBusMessage closed = callStandin(C::NewsArtNoMax.name, {a1});
    EXPECT_EQ(closed.errorName(), QStringLiteral("Tessaro.App.Error.InvalidHandle"));
    EXPECT_EQ(closed.errorMessage(), QStringLiteral("Ungültiges Handle: %1").arg(a1));
    EXPECT_EQ(max(a2), 0);
    EXPECT_EQ(text(b, 1).toByteArray(), Article);
}

TEST_F(Contract, TextsTravelByteForByteBothWays)
{
    createGroup("de.test");
    startStandin();
    QByteArray every(256, '\0');
    for (int i = 0; i < 256; ++i)
        every[i] = char(i);
    // Leaves out byte 0 and keeps the other 255 values.
    const QByteArray noNul = every.mid(1);
    const QByteArray large = every.repeated(4096); // 1 MiB

    import(every, QStringLiteral("de.test"));
    import(noNul, QStringLiteral("de.test"), false);
    import(large, QStringLiteral("de.test"));

    const qint32 handle = open(QStringLiteral("de.test"));
    ASSERT_EQ(max(handle), 3);
    const QVariant first = text(handle, 1);
    // The article has to travel as a byte array, since a D-Bus string must be valid UTF-8 and
    // cannot hold a NUL.
    EXPECT_EQ(first.metaType(), QMetaType::fromType<QByteArray>());
    EXPECT_EQ(first.toByteArray(), every);
    EXPECT_EQ(text(handle, 2).toByteArray(), noNul);
    EXPECT_EQ(text(handle, 3).toByteArray(), large);
    // The file holds the bare LF and CR just as they were sent. Importing does not convert line
    // ends, unlike the post command.
    EXPECT_EQ(store().articleFile("de.test", 1), every);
    EXPECT_EQ(storedArticle("de.test", 2), noNul);
}

TEST_F(Contract, NumberWithoutArticleGivesAnEmptyText)
{
    createGroup("de.test");
    for (int i = 0; i < 3; ++i)
        post("de.test", Article);
    expire("de.test", 2);
    startStandin();
    const qint32 handle = open(QStringLiteral("de.test"));

    // Articles 2 and 3 exist here. The numbers tried are an expired one (1), the next free one
    // (4), zero, a negative one and both ends of the 32-bit range.
    for (qint32 number : {std::numeric_limits<qint32>::min(), -1, 0, 1, 4, std::numeric_limits<qint32>::max()}) {
        const QVariant empty = text(handle, number);
        // The type is checked because an invalid QVariant would also turn into an empty byte
        // array.
        EXPECT_EQ(empty.metaType(), QMetaType::fromType<QByteArray>()) << number;
        EXPECT_TRUE(empty.toByteArray().isEmpty()) << number;
    }
    EXPECT_FALSE(text(handle, 2).toByteArray().isEmpty());
}

// An empty text is what a number without article gives; it stores nothing.
TEST_F(Contract, ImportAppendsTheNextNumberAndAnEmptyTextStoresNothing)
{
    // Starts from a group whose only article has expired, so the next number is 2 although the
    // group is empty.
    createGroup("de.test");
    post("de.test", Article);
    expire("de.test", 2);
    startStandin();

    import("Subject: a\r\n\r\n", QStringLiteral("de.test"));
    import("", QStringLiteral("de.test"));
    import("Subject: b\r\n\r\n", QStringLiteral("de.test"), false);

    const qint32 handle = open(QStringLiteral("de.test"));
    EXPECT_EQ(min(handle), 2);
    // "a" gets 2 and "b" gets 3. Had the empty text used up a number, "b" would be 4. The post
    // command is different: it stores an empty file as an article.
    EXPECT_EQ(max(handle), 3);
    EXPECT_EQ(text(handle, 2).toByteArray(), "Subject: a\r\n\r\n");
    EXPECT_EQ(text(handle, 3).toByteArray(), "Subject: b\r\n\r\n");
    EXPECT_EQ(store().group("de.test").count, 2);
}

struct ErrorCase
{
    const char *name;
    // QLatin1String points at its characters without owning them, so a name put here must outlive
    // the table.
    QLatin1String method;
    QVariantList arguments;
    const char *errorName;
    // Compared as a whole, so any change to the wording of a message has to be made here too.
    const char *message;
};

std::ostream &operator<<(std::ostream &os, const ErrorCase &c)
{
    return os << c.name;
}

class ErrorReply : public Contract, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(ErrorReply, NamesTheFault)
{
    createGroup("de.test");
    startStandin();
    // One handle is open, so the handle cases fail because of their number and not because nothing
    // is open. The numbers in the table, 99, 0, -1 and 2, must differ from the handle given out
    // here.
    open(QStringLiteral("de.test"));

    const QDBusMessage reply = callStandin(GetParam().method, GetParam().arguments);

    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QString::fromLatin1(GetParam().errorName));
    EXPECT_EQ(reply.errorMessage(), QString::fromUtf8(GetParam().message));
    // Matters for the import cases: a refused import must not leave an article behind.
    EXPECT_EQ(store().group("de.test").max, 0);
}

const QString Test = QStringLiteral("de.test");
const QString None = QStringLiteral("de.none");

// The quoted types are D-Bus signatures: i is a 32-bit integer, s a string, b a boolean and ay a
// byte array. A QByteArray as first argument of NewsImport gives "aysbb", a QString gives "ssbb".
// With one group the only valid index is 0, so 1 is the first beyond the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorReply,
    ::testing::Values(
        ErrorCase{"openUnknownGroup", C::NewsGrpOpen.name, {None}, "Tessaro.App.Error.UnknownGroup", "Unbekannte Gruppe: de.none (anlegen mit: tessaro-standin create-group de.none)"},
        ErrorCase{"openEmptyName", C::NewsGrpOpen.name, {QString()}, "Tessaro.App.Error.UnknownGroup", "Unbekannte Gruppe: "},
        ErrorCase{"openPath", C::NewsGrpOpen.name, {QStringLiteral("../store")}, "Tessaro.App.Error.UnknownGroup", "Unbekannte Gruppe: ../store (anlegen mit: tessaro-standin create-group ../store)"},
        ErrorCase{"minOfUnknownHandle", C::NewsArtNoMin.name, {99}, "Tessaro.App.Error.InvalidHandle", "Ungültiges Handle: 99"},
        ErrorCase{"maxOfUnknownHandle", C::NewsArtNoMax.name, {0}, "Tessaro.App.Error.InvalidHandle", "Ungültiges Handle: 0"},
        ErrorCase{"textOfUnknownHandle", C::NewsArtText.name, {-1, 1}, "Tessaro.App.Error.InvalidHandle", "Ungültiges Handle: -1"},
        ErrorCase{"closeUnknownHandle", C::NewsGrpClose.name, {2}, "Tessaro.App.Error.InvalidHandle", "Ungültiges Handle: 2"},
        ErrorCase{"nameBeyondCount", C::NewsGrpName.name, {1}, "Tessaro.App.Error.InvalidIndex", "Ungültiger Gruppenindex: 1 (es gibt 1 Gruppen)"},
        ErrorCase{"nameBelowZero", C::NewsGrpName.name, {-1}, "Tessaro.App.Error.InvalidIndex", "Ungültiger Gruppenindex: -1 (es gibt 1 Gruppen)"},
        ErrorCase{"importUnknownGroup", C::NewsImport.name, {QByteArray("x"), None, true, false}, "Tessaro.App.Error.UnknownGroup", "Unbekannte Gruppe: de.none (anlegen mit: tessaro-standin create-group de.none)"},
        ErrorCase{"unknownMethod", QLatin1String("NewsGrpDelete"), {Test}, "org.freedesktop.DBus.Error.UnknownMethod", "Unbekannte Methode: NewsGrpDelete"},
        ErrorCase{"nameWithText", C::NewsGrpName.name, {QStringLiteral("0")}, "org.freedesktop.DBus.Error.InvalidArgs", "Falsche Argumente für NewsGrpName: erwartet \"i\", erhalten \"s\""},
        ErrorCase{"textWithOneArgument", C::NewsArtText.name, {1}, "org.freedesktop.DBus.Error.InvalidArgs", "Falsche Argumente für NewsArtText: erwartet \"ii\", erhalten \"i\""},
        ErrorCase{"importTextAsString", C::NewsImport.name, {QStringLiteral("x"), Test, true, false}, "org.freedesktop.DBus.Error.InvalidArgs", "Falsche Argumente für NewsImport: erwartet \"aysbb\", erhalten \"ssbb\""}));

TEST_F(Contract, AdminChangesShowWhileItRuns)
{
    createGroup("de.a");
    startStandin();
    // Opened before the changes below, to show that a handle follows its group while the store
    // changes.
    const qint32 handle = open(QStringLiteral("de.a"));

    createGroup("de.b");
    EXPECT_EQ(answer(C::NewsGrpCount.name), QVariant(2));
    EXPECT_EQ(answer(C::NewsGrpName.name, {1}), QVariant(QStringLiteral("de.b")));
    post("de.a", Article);
    EXPECT_EQ(max(handle), 1);

    store().removeGroup("de.a");
    EXPECT_EQ(answer(C::NewsGrpCount.name), QVariant(1));
    // The handle itself was not closed, so the error names the missing group and not an invalid
    // handle.
    EXPECT_EQ(callStandin(C::NewsArtNoMax.name, {handle}).errorName(),
              QStringLiteral("Tessaro.App.Error.UnknownGroup"));
}

TEST_F(Contract, LateBoundClientThroughIntrospection)
{
    createGroup("de.test");
    post("de.test", Article);
    startStandin();

    // QDBusInterface asks the object for its introspection data and is not valid if that fails, so
    // this covers clients that learn the methods at run time.
    QDBusInterface app(C::BusName, C::ObjectPath, C::Interface, bus());
    ASSERT_TRUE(app.isValid()) << app.lastError().message().toStdString();
    // QDBusReply is valid only if the reply has the expected type, so this checks the signature as
    // well.
    const QDBusReply<int> handle = app.call(C::NewsGrpOpen.name, QStringLiteral("de.test"));
    ASSERT_TRUE(handle.isValid());
    const QDBusReply<QByteArray> reply = app.call(C::NewsArtText.name, handle.value(), 1);
    ASSERT_TRUE(reply.isValid());
    EXPECT_EQ(reply.value(), Article);
    EXPECT_TRUE(app.call(C::NewsGrpClose.name, handle.value()).errorName().isEmpty());
}

TEST_F(Contract, BusStartsTheStandinFromItsServiceFile)
{
    // A store path that needs quoting in the Exec= line.
    const QString dir = path(QStringLiteral("my 'st\"ore $HOME \\x"));
    // A second store with the same program but its own folder. Its group de.elsewhere tells the
    // two stores apart.
    StandinStore awkward(store().executable(), dir, path(QStringLiteral("scratch")), baseEnvironment());
    awkward.createGroup("de.elsewhere");
    const ProcessResult installed = awkward.run({QStringLiteral("install-service")});
    ASSERT_TRUE(installed.ok()) << installed.describe().toStdString();
    // The bus has to know the new service file before the call below, or it would answer that the
    // service is unknown.
    waitUntilActivatable();
    // Nothing may own the name yet; otherwise the answer below would not prove that the bus
    // started the program.
    ASSERT_FALSE(standinOwnsName());

    // This call makes the bus start the program. Getting de.elsewhere back shows that the unusual
    // path came through the Exec= line intact.
    EXPECT_EQ(answer(C::NewsGrpName.name, {0}), QVariant(QStringLiteral("de.elsewhere")));
    EXPECT_TRUE(standinOwnsName());

    const ProcessResult removed = awkward.run({QStringLiteral("uninstall-service")});
    EXPECT_TRUE(removed.ok());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("home/.local/share/dbus-1/services/Tessaro.App.service"))));
}

TEST_F(Contract, WithoutServiceFileNothingAnswers)
{
    // Neither startStandin nor install-service ran in this test, so the bus finds no owner of the
    // name and no way to start one.
    const QDBusMessage reply = callStandin(C::NewsGrpCount.name);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
}
} // namespace

// ---- faults staged for the tests of clients ---------------------------------

namespace {
// The group is fixed, so a test has to create de.test first. The arguments are appended in the
// order of the signature "aysbb".
QDBusMessage importCall(const QByteArray &text)
{
    return QDBusMessage::createMethodCall(C::BusName, C::ObjectPath, C::Interface, C::NewsImport.name)
           << QVariant(text) << QStringLiteral("de.test") << true << false;
}
} // namespace

TEST_F(Contract, ErrorFaultAnswersTheNthCallOfTheMethodOnlyAndGoesOn)
{
    createGroup("de.test");
    // The plan gives the kind of fault, the number of the call and the method. Here the second
    // NewsImport fails.
    startStandin({QStringLiteral("--fault"), QStringLiteral("error:2:NewsImport")});

    QList<QDBusMessage> replies;
    for (const char *text : {"Subject: a\r\n\r\n", "Subject: b\r\n\r\n", "Subject: c\r\n\r\n"})
        replies.append(bus().call(importCall(text)));

    EXPECT_EQ(replies[0].type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(replies[1].errorName(), QStringLiteral("Tessaro.App.Error.Failed"));
    EXPECT_EQ(replies[2].type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(store().articleFile("de.test", 1), "Subject: a\r\n\r\n");
    // The failed call stored nothing and used no number, so "c" becomes article 2.
    EXPECT_EQ(store().articleFile("de.test", 2), "Subject: c\r\n\r\n");
    EXPECT_TRUE(standinOwnsName());
}

// The delayed call is answered as usual, never before its wait is over (a
// lower bound only, which no slow machine can break).
TEST_F(Contract, DelayFaultAnswersTheNthCallAsUsualAfterTheWait)
{
    createGroup("de.test");
    // The last field is in microseconds: 400000 are the 400 ms checked below.
    startStandin({QStringLiteral("--fault"), QStringLiteral("delay:2:NewsImport:400000")});
    // Uses up the first call so that the next one is the delayed second. If it failed, timing the
    // next call would say little, hence ASSERT.
    ASSERT_EQ(bus().call(importCall("Subject: a\r\n\r\n")).type(), QDBusMessage::ReplyMessage);

    QElapsedTimer clock;
    clock.start();
    const QDBusMessage delayed = bus().call(importCall("Subject: b\r\n\r\n"));
    const qint64 elapsedMs = clock.elapsed();

    EXPECT_EQ(delayed.type(), QDBusMessage::ReplyMessage) << delayed.errorMessage().toStdString();
    EXPECT_GE(elapsedMs, 400);
    EXPECT_EQ(store().articleFile("de.test", 2), "Subject: b\r\n\r\n");
}

struct EndCase
{
    const char *name;
    // These plans give a call number but no method, unlike the error and delay faults.
    const char *plan;
    qint32 stored; // articles in the group after the one call
};

std::ostream &operator<<(std::ostream &os, const EndCase &c)
{
    return os << c.name;
}

class EndFault : public Contract, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(EndFault, EndsWithoutAnswerBeforeOrAfterTheWork)
{
    createGroup("de.test");
    startStandin({QStringLiteral("--fault"), QString::fromLatin1(GetParam().plan)});

    const QDBusMessage reply = bus().call(importCall("Subject: a\r\n\r\n"));

    // A caller gets an error whether or not the work was done, because the program ends before it
    // answers. The count in the store is what tells the two apart: 0 for exit-before, 1 for
    // exit-after.
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(store().group("de.test").count, GetParam().stored);
    // The bus releases a name when its owner disconnects, so this shows that the program has gone.
    EXPECT_FALSE(standinOwnsName());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndFault,
                         ::testing::Values(EndCase{"before", "exit-before:1", 0}, EndCase{"after", "exit-after:1", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {
TEST_F(Contract, IntrospectionNamesEveryArgument)
{
    startStandin();
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("Tessaro.App"), QStringLiteral("/Tessaro/App"),
                                                             QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                             QStringLiteral("Introspect"));
    const QString xml = bus().call(call).arguments().value(0).toString();

    // The order of the attributes counts, as the text is searched for literally. "article" and its
    // type appear twice, once as the result of reading and once as input to importing.
    for (const char *argument :
         {R"(<arg name="count" type="i" direction="out"/>)", R"(<arg name="index" type="i" direction="in"/>)",
          R"(<arg name="group" type="s" direction="out"/>)", R"(<arg name="handle" type="i" direction="out"/>)",
          R"(<arg name="lowest_number" type="i" direction="out"/>)",
          R"(<arg name="highest_number" type="i" direction="out"/>)",
          R"(<arg name="number" type="i" direction="in"/>)", R"(<arg name="article" type="ay" direction="out"/>)",
          R"(<arg name="article" type="ay" direction="in"/>)", R"(<arg name="keeps_message_id" type="b" direction="in"/>)",
          R"(<arg name="reserved" type="b" direction="in"/>)"})
        EXPECT_TRUE(xml.contains(QString::fromLatin1(argument))) << argument;
    // The name comes first in each argument that has one, so "<arg type=" would be an argument
    // without a name.
    EXPECT_FALSE(xml.contains(QStringLiteral("<arg type="))) << qPrintable(xml);
}
} // namespace
