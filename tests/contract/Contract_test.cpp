#include "ContractServers.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <limits>

// One table of the contract Tessaro.App, run through the bus against every
// server. Where the servers differ on purpose, the test says so by name.
namespace {
namespace C = TessaroContract;

const QByteArray TestGroup = "de.test";

// An article as a news server holds it: CR LF line ends, raw 8-bit header
// bytes, body lines that start with a dot.
QByteArray article(const QByteArray &group, int number)
{
    // The number goes into Subject, Message-ID and body, so two articles never share an ID and a
    // mix-up shows in the text. The last literal is split before "e" because a hex escape would
    // otherwise take that letter as another digit.
    const QByteArray n = QByteArray::number(number);
    return "Path: quelle.example.org!not-for-mail\r\n"
           "From: J\xf6rg <joerg@example.org>\r\n"
           "Newsgroups: " + group + "\r\n"
           "Subject: Beitrag " + n + " \xfc\xe4\r\n"
           "Message-ID: <" + n + "." + group + "@quelle.example.org>\r\n"
           "Date: Mon, 6 Jan 2020 10:00:00 +0100\r\n"
           "\r\n"
           "Beitrag " + n + "\r\n"
           ".\r\n..\r\n.Punkt am Anfang\r\nGr\xfc\xdf" "e\r\n";
}

class Contract : public ContractServerTest, public ::testing::WithParamInterface<ServerKind>
{
protected:
    // The server is chosen in the constructor, before a test body can create groups or install.
    Contract() { useServer(GetParam()); }

    // The one group de.test with these articles; the server installed.
    void installWithTestGroup(int articles)
    {
        // Groups have to exist before install(), articles are stored after it. Posting in order
        // gives them the numbers 1 to articles.
        createGroup(TestGroup);
        install();
        for (int n = 1; n <= articles; ++n)
            post(TestGroup, article(TestGroup, n));
    }

    // A failed open is reported by answer() and gives 0 here, since an invalid QVariant converts
    // to 0.
    qint32 open(const QByteArray &group) { return answer(C::NewsGrpOpen, {QString::fromUtf8(group)}).toInt(); }

    // The text the server gives back for an imported one. The stand-in
    // keeps every byte. The bridge gives a text that keeps its Message-ID a
    // new one, derived from target and old ID, and keeps the old one in
    // X-Original-Message-ID; INN adds its own Xref and puts its name in
    // front of Path.
    std::string expectedReadBack(const QByteArray &imported, bool keepsMessageId) const
    {
        if (!isBridge(kind()) || !keepsMessageId)
            return imported.toStdString();
        // The derived ID is replaced by a fixed placeholder, the same one that
        // normalisedReadBack() puts in. The two texts can then be compared without knowing the
        // derived value.
        const QByteArray id = NntpSession::header(imported, "Message-ID");
        QByteArray text = imported;
        return text
            .replace("Message-ID: " + id + "\r\n",
                     "Message-ID: <derived@tessaro-nntp.invalid>\r\nX-Original-Message-ID: " + id + "\r\n")
            .toStdString();
    }

    std::string normalisedReadBack(const QByteArray &text) const
    {
        // Latin-1 maps each byte to one character and back, so the raw 8-bit bytes of header and
        // body survive the work with regular expressions. Decoding as UTF-8 would damage them.
        QString latin1 = QString::fromLatin1(text);
        latin1.replace(QRegularExpression(QStringLiteral("<[0-9a-f]+@tessaro-nntp\\.invalid>")),
                       QStringLiteral("<derived@tessaro-nntp.invalid>"));
        if (kind() == ServerKind::BridgeOnInn) {
            const auto lines = QRegularExpression::MultilineOption;
            latin1.remove(QRegularExpression(QStringLiteral("^Xref: [^\r]*\r\n"), lines));
            // Takes off only the first Path element: "Path: news!quelle.example.org!not-for-mail"
            // becomes "Path: quelle.example.org!not-for-mail". The multiline option is needed for
            // ^ to match at each header line and not just at the start of the text.
            latin1.replace(QRegularExpression(QStringLiteral("^Path: [^!\r]*!"), lines), QStringLiteral("Path: "));
        }
        return latin1.toLatin1().toStdString();
    }
};

// Gives the test instances readable names instead of running numbers.
std::string serverName(const ::testing::TestParamInfo<ServerKind> &info)
{
    return nameOf(info.param);
}

TEST_P(Contract, IntrospectionIsTheContract)
{
    install();
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        C::BusName, C::ObjectPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = bus().call(introspect);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

    // Every method of interface Tessaro.App, one line each: name(in args) -> (out args).
    QStringList onTheBus;
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    // The object also describes interfaces other than the contract's. The flag is set anew at each
    // interface element, so their methods and arguments stay out of the list.
    bool inInterface = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("interface"))
            inInterface = xml.attributes().value(QLatin1String("name")) == C::Interface;
        else if (inInterface && xml.isStartElement() && xml.name() == QLatin1String("method"))
            onTheBus.append(xml.attributes().value(QLatin1String("name")).toString() + QLatin1Char(':'));
        else if (inInterface && xml.isStartElement() && xml.name() == QLatin1String("arg"))
            onTheBus.last() += QStringLiteral(" %1 %2 %3").arg(xml.attributes().value(QLatin1String("direction")),
                                                               xml.attributes().value(QLatin1String("type")),
                                                               xml.attributes().value(QLatin1String("name")));
    }
    // The reader reports its end on a parse error as well, so a broken document would otherwise
    // pass for a short one.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // Builds lines of the same form from the table, such as "Name: in s group", with in arguments
    // before out arguments.
    QStringList contract;
    for (const C::Method &method : C::Methods) {
        contract.append(QString(method.name) + QLatin1Char(':'));
        for (const C::Argument &argument : method.inArguments)
            contract.last() += QStringLiteral(" in %1 %2").arg(argument.type, argument.name);
        for (const C::Argument &argument : method.outArguments)
            contract.last() += QStringLiteral(" out %1 %2").arg(argument.type, argument.name);
    }
    // Compares order as well as content: methods and arguments must appear on the bus in the
    // table's sequence.
    EXPECT_EQ(onTheBus, contract);
}

// Every method, called as the contract says, answers with the contract's
// reply signature.
TEST_P(Contract, EveryMethodAnswersWithItsSignature)
{
    installWithTestGroup(1);
    const qint32 handle = open(TestGroup);
    // Arguments are looked up by the name the contract gives them, so a new argument name needs an
    // entry here. The article is number 2 because number 1 is already stored and its Message-ID is
    // taken.
    const QVariantMap valueOf = {{QStringLiteral("index"), 0},
                                 {QStringLiteral("handle"), handle},
                                 {QStringLiteral("number"), 1},
                                 {QStringLiteral("group"), QString::fromUtf8(TestGroup)},
                                 {QStringLiteral("article"), article(TestGroup, 2)},
                                 {QStringLiteral("keeps_message_id"), false},
                                 {QStringLiteral("reserved"), false}};

    for (const C::Method &method : C::Methods) {
        QVariantList arguments;
        for (const C::Argument &argument : method.inArguments)
            arguments.append(valueOf.value(argument.name));
        const QDBusMessage reply = call(method, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << QString(method.name).toStdString() << ": " << reply.errorMessage().toStdString();
        // Checked apart from the reply type, since a method could answer without error and still
        // return values of another type.
        EXPECT_EQ(reply.signature(), C::outSignature(method)) << QString(method.name).toStdString();
    }
}

TEST_P(Contract, GroupsAreCountedAndNamedInTheServersOrder)
{
    // Neither sorted nor grouped by hierarchy, so a server that sorts its list would be caught.
    // The final \x65 is an "e", written as an escape because a plain one would be read as part of
    // the escape before it.
    const QByteArrayList groups = {"de.b", "at.a", "de.gr\xc3\xbc\xc3\x9f\x65"};
    for (const QByteArray &group : groups)
        createGroup(group);
    install();

    const qint32 count = answer(C::NewsGrpCount).toInt();
    QStringList names;
    for (qint32 index = 0; index < count; ++index)
        names.append(answer(C::NewsGrpName, {index}).toString());

    // INN lists its own groups as well (control, control.cancel, junk).
    if (kind() == ServerKind::BridgeOnInn)
        names.removeIf([](const QString &name) { return name.startsWith(QLatin1String("control")) || name == QLatin1String("junk"); });
    QStringList expected;
    for (const QByteArray &group : groups)
        expected.append(QString::fromUtf8(group));
    EXPECT_EQ(names, expected);
}

TEST_P(Contract, IndexOutOfRangeIsAnInvalidIndex)
{
    createGroup(TestGroup);
    install();
    // The count is asked for and not assumed to be 1, because INN adds groups of its own.
    const qint32 count = answer(C::NewsGrpCount).toInt();

    // The value count is the first index past the end: with one group, index 0 is valid and 1 is
    // refused. The largest integer and -1 test the far ends of the range.
    for (qint32 index : {count, -1, std::numeric_limits<qint32>::max()}) {
        const QDBusMessage reply = call(C::NewsGrpName, {index});
        EXPECT_EQ(reply.errorName(), C::Errors::InvalidIndex) << index;
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("Ungültiger Gruppenindex: %1 (es gibt %2 Gruppen)").arg(index).arg(count));
    }
}

TEST_P(Contract, UnknownGroupIsNamedInTheError)
{
    install();

    const QDBusMessage reply = call(C::NewsGrpOpen, {QStringLiteral("de.none")});

    // The error name is the same for each server; only the text differs. It is compared by its
    // beginning, as what follows the code 411 is the news server's own wording.
    EXPECT_EQ(reply.errorName(), C::Errors::UnknownGroup);
    // The bridge passes on the news server's refusal.
    const QString expected = isBridge(kind()) ? QStringLiteral("Der Newsserver lehnt GROUP de.none ab: 411 ")
                                              : QStringLiteral("Unbekannte Gruppe: de.none");
    EXPECT_TRUE(reply.errorMessage().startsWith(expected)) << reply.errorMessage().toStdString();
}

TEST_P(Contract, HandlesThatNoOpenGaveAreInvalid)
{
    installWithTestGroup(0);
    // This handle was valid once, so closing has to make it unusable and not merely unlisted. The
    // other two were never given out.
    const qint32 closed = open(TestGroup);
    answer(C::NewsGrpClose, {closed});

    for (qint32 handle : {closed, -1, 99999}) {
        // The four calls are made before the first reply is checked. NewsGrpClose is among them,
        // so closing a handle twice is an error too.
        for (const QDBusMessage &reply : {call(C::NewsArtNoMin, {handle}), call(C::NewsArtNoMax, {handle}),
                                          call(C::NewsArtText, {handle, 1}), call(C::NewsGrpClose, {handle})}) {
            EXPECT_EQ(reply.errorName(), C::Errors::InvalidHandle) << handle;
            EXPECT_EQ(reply.errorMessage(), QStringLiteral("Ungültiges Handle: %1").arg(handle));
        }
    }
}

TEST_P(Contract, LowestAndHighestNumbers)
{
    // The empty group has to be created first, because installWithTestGroup() installs the server.
    createGroup("de.leer");
    installWithTestGroup(3);

    const qint32 full = open(TestGroup);
    EXPECT_EQ(answer(C::NewsArtNoMin, {full}), QVariant(1));
    EXPECT_EQ(answer(C::NewsArtNoMax, {full}), QVariant(3));
    // An empty group: highest below lowest.
    const qint32 empty = open("de.leer");
    // Lowest 1 and highest 0 make a loop from lowest to highest run zero times.
    EXPECT_EQ(answer(C::NewsArtNoMin, {empty}), QVariant(1));
    EXPECT_EQ(answer(C::NewsArtNoMax, {empty}), QVariant(0));
}

TEST_P(Contract, ANumberWithoutArticleGivesAnEmptyText)
{
    installWithTestGroup(3);
    // Articles 2 and 3 remain, so number 1 is a gap inside the range once used, not a number that
    // never existed.
    removeFirst(TestGroup, article(TestGroup, 1));
    const qint32 handle = open(TestGroup);

    // After the gap come numbers below the range, the first one above it, and both ends of the
    // integer type. None of them may raise an error.
    for (qint32 number : {1, 0, -1, 4, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()}) {
        const QVariant text = answer(C::NewsArtText, {handle, number});
        // An invalid QVariant also converts to empty bytes, so the type is checked first to prove
        // that the server really sent an empty byte array.
        EXPECT_EQ(text.metaType(), QMetaType::fromType<QByteArray>()) << number;
        EXPECT_TRUE(text.toByteArray().isEmpty()) << number;
    }
    // The article next to the gap must still be there in full, or a server that answers nothing
    // but empty texts would pass.
    EXPECT_EQ(normalisedReadBack(answer(C::NewsArtText, {handle, 2}).toByteArray()), article(TestGroup, 2).toStdString());
}

// An empty text is what a number without article gives: importing it
// stores nothing, so a gap in the source stays a gap in the target.
TEST_P(Contract, AnEmptyImportStoresNothing)
{
    installWithTestGroup(1);
    const QByteArrayList before = storedArticles(TestGroup);
    // Without this stored article, two empty lists would be compared at the end and prove little.
    ASSERT_EQ(before.size(), 1);

    for (bool keepsMessageId : {true, false})
        answer(C::NewsImport, {QByteArray(), QString::fromUtf8(TestGroup), keepsMessageId, false});
    // The empty text is accepted even for a group that does not exist; answer() would fail the
    // test if an error came back.
    answer(C::NewsImport, {QByteArray(), QStringLiteral("de.none"), false, false});

    EXPECT_EQ(storedArticles(TestGroup), before);
    // The highest number must not move either: an empty import uses up no article number.
    EXPECT_EQ(answer(C::NewsArtNoMax, {open(TestGroup)}), QVariant(1));
}

TEST_P(Contract, AnImportReadsBackByteForByte)
{
    installWithTestGroup(0);

    // One text for each setting of keeps_message_id, with different IDs so that the second is not
    // refused as a duplicate of the first.
    const QByteArray kept = article(TestGroup, 1);
    const QByteArray rewritten = article(TestGroup, 2);
    answer(C::NewsImport, {kept, QString::fromUtf8(TestGroup), true, false});
    answer(C::NewsImport, {rewritten, QString::fromUtf8(TestGroup), false, false});

    const qint32 handle = open(TestGroup);
    // Stops here if an import got lost, because the texts are read by the numbers 1 and 2, in
    // order of import.
    ASSERT_EQ(answer(C::NewsArtNoMax, {handle}), QVariant(2));
    EXPECT_EQ(normalisedReadBack(answer(C::NewsArtText, {handle, 1}).toByteArray()), expectedReadBack(kept, true));
    EXPECT_EQ(normalisedReadBack(answer(C::NewsArtText, {handle, 2}).toByteArray()), expectedReadBack(rewritten, false));
    // Counts in the store itself, past the server, that each import left exactly one article.
    EXPECT_EQ(storedArticles(TestGroup).size(), 2);
}

// A call with other argument types than the contract's: each argument
// swapped for one of another type, or one too many where none is taken.
TEST_P(Contract, WrongArgumentTypesAreInvalidArgs)
{
    install();

    for (const C::Method &method : C::Methods) {
        QVariantList arguments;
        QString sent;
        for (const C::Argument &argument : method.inArguments) {
            // A text argument is replaced by the integer 0 and any other by the text "0". The
            // variable sent collects the matching type letters: "is" is sent as "si".
            const bool text = argument.type == QLatin1String("s");
            arguments.append(text ? QVariant(0) : QVariant(QStringLiteral("0")));
            sent += text ? QLatin1Char('i') : QLatin1Char('s');
        }
        if (arguments.isEmpty()) {
            // A method without arguments has nothing to swap, so one surplus integer makes the
            // call wrong; the message then names "" as expected and "i" as received.
            arguments.append(0);
            sent = QStringLiteral("i");
        }

        const QDBusMessage reply = call(method, arguments);

        // No group was created or opened here, so the types must be checked before any index,
        // handle or group name is looked at.
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) << QString(method.name).toStdString();
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("Falsche Argumente für %1: erwartet \"%2\", erhalten \"%3\"")
                                            .arg(method.name, method.in, sent));
    }
}

TEST_P(Contract, UnknownMethodIsNamed)
{
    install();

    // Called by its bare name, because call() takes a method from the contract and this one is not
    // in it. The argument is well formed, leaving only the name to object to.
    const QDBusMessage reply = callStandin(QStringLiteral("NewsGrpDelete"), {QStringLiteral("de.test")});

    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Unbekannte Methode: NewsGrpDelete"));
}

// Each test above runs once for each of the three servers, with the server's name at the end of
// the test's name.
INSTANTIATE_TEST_SUITE_P(Servers, Contract,
                         ::testing::Values(ServerKind::Standin, ServerKind::BridgeOnScriptedNntp,
                                           ServerKind::BridgeOnInn),
                         serverName);
} // namespace
