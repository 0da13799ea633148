// Writes a store of the stand-in news server straight into its folder
// layout, far faster than one admin command per group could: a benchmark
// needs stores of 100,000 groups and of gigabytes of articles.
//
//   bench_makestore DIR < PLAN
//
// Each line of PLAN is "group<TAB>articles<TAB>bytes": the group gets that
// many articles numbered from 1, each about that many bytes long (headers
// and a body of 70-character lines). Groups are listed in PLAN order.

#include "BenchArticle.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void die(const QByteArray &text)
{
    std::fprintf(stderr, "bench_makestore: %s\n", text.constData());
    std::exit(1);
}

void writeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::close(fd) != 0)
        die("cannot write " + path);
}

// The stand-in trusts its cached group list only once the list file is a
// little older than its clock's tick; a fresh store is made old at once.
void backdate(const QByteArray &path)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        die("usage: bench_makestore DIR < PLAN");
    const QByteArray root = argv[1];
    if (!QDir().mkpath(QFile::decodeName(root + "/groups")))
        die("cannot create " + root);
    QByteArray list;
    QByteArray bodyText;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QList<QByteArray> fields = QByteArray::fromStdString(line).split('\t');
        if (fields.size() != 3)
            die("bad plan line: " + QByteArray::fromStdString(line));
        const QByteArray &group = fields[0];
        const int articles = fields[1].toInt();
        const qsizetype bytes = fields[2].toLongLong();
        const qsizetype bodyBytes = bytes - benchHeaderBytes(ArticleFor::Standin);
        if (bodyText.size() < bodyBytes || bodyText.size() > bytes)
            bodyText = benchBody(qMax<qsizetype>(bodyBytes, 0));
        const QByteArray dir = root + "/groups/" + group;
        if (::mkdir(dir.constData(), 0755) != 0)
            die("cannot create " + dir);
        for (int n = 1; n <= articles; ++n)
            writeFile(dir + '/' + QByteArray::number(n), benchArticle(group, n, bodyText, ArticleFor::Standin));
        writeFile(dir + "/range", "1 " + QByteArray::number(articles) + '\n');
        list += group + '\n';
    }
    writeFile(root + "/groups.list", list);
    backdate(root + "/groups.list");
    return 0;
}
