#include "ImportText.h"

#include <gtest/gtest.h>

namespace {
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

TEST(DerivedMessageId, DependsOnTargetAndOldIdOnly)
{
    const QByteArray a = derivedMessageId(QStringLiteral("de.ziel"), "<1@x>");
    EXPECT_EQ(a, derivedMessageId(QStringLiteral("de.ziel"), "<1@x>"));
    EXPECT_NE(a, derivedMessageId(QStringLiteral("de.ziel2"), "<1@x>"));
    EXPECT_NE(a, derivedMessageId(QStringLiteral("de.ziel"), "<2@x>"));
    EXPECT_TRUE(a.startsWith('<') && a.endsWith('>') && a.count('@') == 1) << a.constData();
    EXPECT_EQ(prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave).article,
              prepareImport(Article, QStringLiteral("de.ziel"), true, Transfer::Ihave).article);
}

TEST(PrepareImport, FoldedFieldsAndOtherCapitalsAreFound)
{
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

TEST(PrepareImport, TextWithoutIdGetsOneFromItsBytes)
{
    const ImportText a = prepareImport("Subject: a\r\n\r\nx\r\n", QStringLiteral("de.ziel"), true, Transfer::Post);
    const ImportText b = prepareImport("Subject: b\r\n\r\nx\r\n", QStringLiteral("de.ziel"), true, Transfer::Post);
    EXPECT_NE(a.messageId, b.messageId);
    EXPECT_TRUE(a.article.startsWith("Message-ID: " + a.messageId + "\r\nNewsgroups: de.ziel\r\nSubject: a\r\n"))
        << a.article.constData();
}
} // namespace
