#pragma once

#include <QByteArray>

// The articles the benchmarks fill their news servers with (bench_makestore
// for the stand-in, bench_inn for INN): a few headers, then a body of
// 70-character lines, so that a plan's "bytes" give the size.

// Whom an article is for. INN takes an article by IHAVE only with a Date
// header; its copies also name themselves in the first body line.
enum class ArticleFor { Standin, Inn };

// What the headers of an article for that server take of its bytes, about.
qsizetype benchHeaderBytes(ArticleFor server);

// 70-character lines up to at least bytes.
QByteArray benchBody(qsizetype bytes);

// "<N.GROUP@bench.example.org>", also the article's Message-ID header.
QByteArray benchMessageId(const QByteArray &group, int number);

// Article number of group with the given body, CR LF line ends.
QByteArray benchArticle(const QByteArray &group, int number, const QByteArray &body, ArticleFor server);
