/*
 * Pins down how prepareImport rewrites an article's head for a target group and which Message-ID
 * the result carries. With true as third argument a usable old ID is replaced by one from
 * derivedMessageId; with false it stays, unless the attempt is above 0. The Transfer argument
 * changes which fields go out, as the Ihave and Post tests show. Many tests compare the whole
 * article, so field order, capitals, raw bytes and the untouched body are checked together.
 */
#include "ImportText.h"

#include <gtest/gtest.h>

namespace {
// The byte \xe4 is not valid UTF-8 here, so decoding the text on the way would show. The body has
// a line with a leading dot and one that looks like a field: both must come out unchanged, since
// the rewrite ends at the blank line.
const QByteArray Article = "Path: server.example.net!a!b\r\n"
                           "Newsgroups: de.quelle,de.andere\r\n"
                           "Subject: \xe4rger\r\n"
                           "Message-ID: <orig1@x>\r\n"
                           "Xref: server.example.net de.quelle:7\r\n"
                           "NNTP-Posting-Host: h\r\n"
                           "Supersedes: <old@x>\r\n"
                           "\r\n"
                           ".dot\r\n"
                           "Newsgroups: in the body stays\r\n";

TEST(PrepareImport, KeptIdBecomesADerivedOneWithTheOldOneBeside)
{
    // Xref goes because its numbers belong to the source server. Supersedes is renamed, since
    // under its own name it would ask the server to replace another article.
    const ImportText prepared = prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave);

    const QByteArray id = derivedMessageId(QStringLiteral("de.ziel"), "<orig1@x>");
    EXPECT_EQ(prepared.messageId, id);
    EXPECT_EQ(prepared.article, "Path: server.example.net!a!b\r\n"
                                "Newsgroups: de.ziel\r\n"
                                "Subject: \xe4rger\r\n"
                                "Message-ID: " + id + "\r\n"
                                "X-Original-Message-ID: <orig1@x>\r\n"
                                "NNTP-Posting-Host: h\r\n"
                                "X-Original-Supersedes: <old@x>\r\n"
                                "\r\n"
                                ".dot\r\n"
                                "Newsgroups: in the body stays\r\n");
}

TEST(PrepareImport, RewrittenIdStaysAndPostLosesTheServersFields)
{
    // Under Post NNTP-Posting-Host is dropped too, while it stays under Ihave. The ID is
    // unchanged, so no X-Original-Message-ID is added.
    const ImportText prepared = prepareImport(Article, QStringLiteral("de.ziel"), false, Transfer::Post);

    EXPECT_EQ(prepared.messageId, "<orig1@x>");
    EXPECT_EQ(prepared.article, "Path: server.example.net!a!b\r\n"
                                "Newsgroups: de.ziel\r\n"
                                "Subject: \xe4rger\r\n"
                                "Message-ID: <orig1@x>\r\n"
                                "X-Original-Supersedes: <old@x>\r\n"
                                "\r\n"
                                ".dot\r\n"
                                "Newsgroups: in the body stays\r\n");
}

// The source's own X-Original-Message-ID travels like any other field; the
// one the rewrite adds stands right after the new Message-ID.
TEST(PrepareImport, SourcesOriginalMessageIdStays)
{
    const QByteArray text = "Path: a\r\n"
                            "Newsgroups: de.q\r\n"
                            "X-Original-Message-ID: <first@x>\r\n"
                            "Message-ID: <second@x>\r\n"
                            "X-Original-Message-ID: <again@x>\r\n"
                            "\r\n"
                            "b\r\n";
    // The two attempts give different IDs, so the expected text takes the ID from the result. The
    // old ID is <second@x>, from the real Message-ID field, and not one of the source's
    // X-Original-Message-ID values.
    for (const int attempt : {0, 1}) {
        const ImportText prepared = prepareImport(text, QStringLiteral("de.ziel"), true, Transfer::Ihave, attempt);
        EXPECT_EQ(prepared.article, "Path: a\r\n"
                                    "Newsgroups: de.ziel\r\n"
                                    "X-Original-Message-ID: <first@x>\r\n"
                                    "Message-ID: " + prepared.messageId + "\r\n"
                                    "X-Original-Message-ID: <second@x>\r\n"
                                    "X-Original-Message-ID: <again@x>\r\n"
                                    "\r\n"
                                    "b\r\n")
            << "attempt " << attempt;
    }
}

TEST(DerivedMessageId, DependsOnTargetAndOldIdOnly)
{
    const QByteArray a = derivedMessageId(QStringLiteral("de.ziel"), "<1@x>");
    EXPECT_EQ(a, derivedMessageId(QStringLiteral("de.ziel"), "<1@x>"));
    EXPECT_NE(a, derivedMessageId(QStringLiteral("de.ziel2"), "<1@x>"));
    EXPECT_NE(a, derivedMessageId(QStringLiteral("de.ziel"), "<2@x>"));
    EXPECT_TRUE(a.startsWith('<') && a.endsWith('>') && a.count('@') == 1) << a.constData();
    // Equal input must give equal bytes, so nothing like the time may enter the text. A repeated
    // import then offers the same ID, by which a server can tell the duplicate.
    EXPECT_EQ(prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave).article,
              prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave).article);
}

TEST(PrepareImport, FoldedFieldsAndOtherCapitalsAreFound)
{
    // The line " de.b" continues the newsgroups field and has to go with it; left behind, it would
    // become part of the new value. Field names keep the source's capitals, and the missing Path
    // is put in front.
    const QByteArray text = "message-id: <f@x>\r\n"
                            "newsgroups: de.a,\r\n"
                            " de.b\r\n"
                            "Control: cancel <c@x>\r\n"
                            "\r\n"
                            "b\r\n";
    const ImportText prepared = prepareImport(text, QStringLiteral("de.ziel"), true, Transfer::Ihave);
    EXPECT_EQ(prepared.article, "Path: not-for-mail\r\n"
                                "message-id: " + derivedMessageId(QStringLiteral("de.ziel"), "<f@x>") + "\r\n"
                                "X-Original-Message-ID: <f@x>\r\n"
                                "newsgroups: de.ziel\r\n"
                                "X-Original-Control: cancel <c@x>\r\n"
                                "\r\n"
                                "b\r\n");
}

TEST(PrepareImport, SourceIsTheFirstPlaceOfXref)
{
    // The first word of Xref is the server's name, so the source is the second word, de.quelle:7.
    // Without Xref it is empty.
    EXPECT_EQ(prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave).source, "de.quelle:7");
    EXPECT_EQ(prepareImport("Subject: a\r\n\r\nb\r\n", QStringLiteral("de.ziel"), true, Transfer::Ihave).source,
              QByteArray());
}

// Texts whose Message-ID is no ID a server takes: each gets its own, from
// its bytes, and keeps the old value beside it; the same text always the
// same.
struct UnusableIdCase
{
    const char *name;
    // Both values are the raw text after the colon, leading blank included, so the cases control
    // the blanks exactly.
    QByteArray first;
    QByteArray second;
    // False asks to keep the text's own ID, but one that cannot be used must be replaced all the
    // same.
    bool keepsMessageId;
};

std::ostream &operator<<(std::ostream &os, const UnusableIdCase &c)
{
    return os << c.name;
}

class UnusableId : public ::testing::TestWithParam<UnusableIdCase>
{
};

TEST_P(UnusableId, EachTextGetsAnIdOfItsOwn)
{
    const UnusableIdCase &c = GetParam();
    const auto prepared = [&c](const QByteArray &value, const char *body) {
        return prepareImport("Subject: s\r\nMessage-ID:" + value + "\r\n\r\n" + body, QStringLiteral("de.ziel"),
                             c.keepsMessageId, Transfer::Ihave);
    };
    // The bodies differ because some cases, such as noAt, have the same value twice: there only
    // the rest of the text can tell the two apart.
    const ImportText a = prepared(c.first, "eins\r\n");
    const ImportText b = prepared(c.second, "zwei\r\n");
    EXPECT_NE(a.messageId, b.messageId);
    EXPECT_EQ(a.messageId, prepared(c.first, "eins\r\n").messageId);
    EXPECT_TRUE(a.messageId.endsWith("@tessaro-nntp.invalid>")) << a.messageId.constData();
    // The old value is kept without its outer blanks: " <a b@x>" becomes "<a b@x>". If nothing
    // remains, as for " ", no X-Original-Message-ID is written.
    const QByteArray old = c.first.trimmed();
    EXPECT_EQ(a.article, "Path: not-for-mail\r\nNewsgroups: de.ziel\r\nSubject: s\r\nMessage-ID: " + a.messageId
                             + "\r\n" + (old.isEmpty() ? QByteArray() : "X-Original-Message-ID: " + old + "\r\n")
                             + "\r\neins\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableId,
    ::testing::Values(UnusableIdCase{"empty", "", "", true}, UnusableIdCase{"blank", " ", "  ", true},
                      UnusableIdCase{"blanksInside", " <a b@x>", " <a  b@x>", true},
                      UnusableIdCase{"blanksInsideRewritten", " <2-a b@x>", " <2-a  b@x>", false},
                      UnusableIdCase{"prefixOnly", " <2-", " <2-", false},
                      UnusableIdCase{"noAt", " <abc>", " <abc>", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PrepareImport, BlanksAroundAnIdDoNotMakeItAnother)
{
    // The blanks around the value are stripped before the ID is derived, so this article and one
    // with a single blank count as the same.
    EXPECT_EQ(prepareImport("Message-ID:   <1@x>  \r\n\r\na\r\n", QStringLiteral("de.ziel"), true, Transfer::Ihave).messageId,
              derivedMessageId(QStringLiteral("de.ziel"), "<1@x>"));
}

// A server that remembers an ID without holding its article gets the
// article under further IDs, each from target and old ID alone.
TEST(PrepareImport, FurtherAttemptsGetFurtherIdsWithTheOldOneBeside)
{
    // With false, attempt 0 leaves <orig1@x> in place, but attempts 1 and 2 are derived as with
    // true. Both settings therefore share their further IDs.
    for (const bool keeps : {true, false}) {
        const ImportText first = prepareImport(Article, QStringLiteral("de.ziel"), keeps, Transfer::Ihave, 0);
        const ImportText second = prepareImport(Article, QStringLiteral("de.ziel"), keeps, Transfer::Ihave, 1);
        const ImportText third = prepareImport(Article, QStringLiteral("de.ziel"), keeps, Transfer::Ihave, 2);
        EXPECT_EQ(second.messageId, derivedMessageId(QStringLiteral("de.ziel"), "<orig1@x>", 1));
        EXPECT_EQ(third.messageId, derivedMessageId(QStringLiteral("de.ziel"), "<orig1@x>", 2));
        EXPECT_NE(first.messageId, second.messageId);
        EXPECT_NE(second.messageId, third.messageId);
        EXPECT_NE(second.messageId, derivedMessageId(QStringLiteral("de.ziel2"), "<orig1@x>", 1));
        EXPECT_TRUE(second.article.contains("Message-ID: " + second.messageId + "\r\nX-Original-Message-ID: <orig1@x>\r\n"))
            << second.article.constData();
    }
}

TEST(PrepareImport, TextWithoutIdGetsOneFromItsBytes)
{
    // The texts differ in the Subject alone, so the head must enter the ID as well as the body.
    const ImportText a = prepareImport("Subject: a\r\n\r\nx\r\n", QStringLiteral("de.ziel"), true, Transfer::Post);
    const ImportText b = prepareImport("Subject: b\r\n\r\nx\r\n", QStringLiteral("de.ziel"), true, Transfer::Post);
    EXPECT_NE(a.messageId, b.messageId);
    // The new fields stand in front of the text's own. Under Post no Path is added, unlike under
    // Ihave.
    EXPECT_TRUE(a.article.startsWith("Message-ID: " + a.messageId + "\r\nNewsgroups: de.ziel\r\nSubject: a\r\n"))
        << a.article.constData();
}
} // namespace
