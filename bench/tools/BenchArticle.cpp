/*
 * Builds test articles whose content depends only on group, number, body and kind of server, so an
 * article's Message-ID can be worked out again without reading the article.
 */
#include "BenchArticle.h"

qsizetype benchHeaderBytes(ArticleFor server)
{
    return server == ArticleFor::Inn ? 250 : 200;
}

QByteArray benchBody(qsizetype bytes)
{
    const QByteArray line = QByteArray(70, 'x') + "\r\n";
    QByteArray text;
    text.reserve(bytes + line.size());
    // Adds whole lines of 72 bytes, so the result may exceed the request by up to 71: 100 bytes
    // give two lines, 144.
    while (text.size() < bytes)
        text += line;
    return text;
}

QByteArray benchMessageId(const QByteArray &group, int number)
{
    return '<' + QByteArray::number(number) + '.' + group + "@bench.example.org>";
}

QByteArray benchArticle(const QByteArray &group, int number, const QByteArray &body, ArticleFor server)
{
    const QByteArray n = QByteArray::number(number);
    QByteArray article = "Path: bench!not-for-mail\r\nFrom: bench@example.org\r\nNewsgroups: " + group
                         + "\r\nSubject: Artikel " + n + "\r\nMessage-ID: " + benchMessageId(group, number) + "\r\n";
    if (server == ArticleFor::Inn)
        article += "Date: Mon, 6 Jan 2020 10:00:00 +0100\r\n\r\nArtikel " + n + " in " + group + "\r\n";
    else
        article += "\r\n";
    return article + body;
}
