// A private INN news server for the benchmarks, filled from a plan and
// kept running while the benchmark reads its commands from standard input.
//
//   bench_inn PLAN
//
// Each line of PLAN is "group<TAB>articles<TAB>bytes": the group gets that
// many articles, fed by IHAVE, each about that many bytes long (headers and
// a body of 70-character lines). Once the server is filled, bench_inn
// prints "PORT INNCONF GROUP" (GROUP: the process group of innd and its
// readers, whose CPU time the benchmark reads) and reads commands, one a
// line, answering "ok" or "error: ...":
//
//   groups NAME...   creates these (empty) groups
//   count NAME       answers "ok N": the group holds N articles
//
// At the end of its input it shuts the server down and removes its folder.

#include "BenchArticle.h"
#include "InnServer.h"
#include "ProcessRun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
struct PlanLine
{
    QByteArray group;
    int articles = 0;
    qsizetype bytes = 0;
};

QList<PlanLine> readPlan(const char *path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw HarnessError(QStringLiteral("cannot read %1").arg(file.fileName()));
    QList<PlanLine> plan;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArrayList fields = line.split('\t');
        if (fields.size() == 3)
            plan.append({fields[0], fields[1].toInt(), fields[2].toLongLong()});
    }
    return plan;
}

void fill(InnServer &inn, const QList<PlanLine> &plan)
{
    QByteArrayList groups;
    for (const PlanLine &line : plan)
        groups.append(line.group);
    inn.createGroups(groups);
    inn.start();
    NntpSession feeder = inn.connect();
    for (const PlanLine &line : plan) {
        const QByteArray text = benchBody(qMax<qsizetype>(line.bytes - benchHeaderBytes(ArticleFor::Inn), 0));
        for (int n = 1; n <= line.articles; ++n) {
            const QByteArray answer = feeder.ihave(benchMessageId(line.group, n),
                                                   benchArticle(line.group, n, text, ArticleFor::Inn));
            if (NntpSession::code(answer) != 235)
                throw HarnessError(QStringLiteral("IHAVE: %1").arg(QString::fromLatin1(answer)));
        }
    }
}

void serveCommands(InnServer &inn)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        QByteArrayList words = QByteArray::fromStdString(line).split(' ');
        words.removeAll(QByteArray());
        try {
            if (words.value(0) == "groups") {
                inn.createGroups(words.mid(1));
                std::printf("ok\n");
            } else if (words.value(0) == "count" && words.size() == 2) {
                std::printf("ok %lld\n", inn.reader().group(words[1]).count);
            } else {
                throw HarnessError(QStringLiteral("unknown command"));
            }
        } catch (const HarnessError &error) {
            std::printf("error: %s\n", error.what());
        }
        std::fflush(stdout);
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_inn PLAN\n");
        return 2;
    }
    try {
        InnServer inn;
        fill(inn, readPlan(argv[1]));
        std::printf("%u %s %lld\n", unsigned(inn.port()), qPrintable(inn.configPath()),
                    static_cast<long long>(inn.processGroup()));
        std::fflush(stdout);
        serveCommands(inn);
    } catch (const HarnessError &error) {
        std::fprintf(stderr, "bench_inn: %s\n", error.what());
        return 1;
    }
    return 0;
}
