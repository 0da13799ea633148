// Cost of the copying pass's INI traffic on a large [Groups] section: one
// read and one write of a copy mark per source/target pair.
//
//   bench_ini [keys] [writes]     (defaults: 10000 keys, 2000 writes)

#include "ini/IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
const QByteArray Groups = QByteArrayLiteral("Groups");

QByteArray markKey(int i)
{
    return "intern.sammlung/de.gruppe." + QByteArray::number(i);
}

// Mark i holds 100000 + i, so the default 10000 keys hold 100000 to 109999, all six digits long.
// The write rows in main() depend on these values and on their length.
QByteArray fileWithMarks(int keys)
{
    QByteArray text = "[Settings]\nintern.sammlung=de.*\n[Groups]\n";
    for (int i = 0; i < keys; ++i)
        text += markKey(i) + '=' + QByteArray::number(100000 + i) + '\n';
    return text;
}

// The time includes building the key and calling through std::function, the same small extra in
// each row.
void report(const char *what, int calls, const std::function<void(int)> &call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        call(i);
    const double micros = double(timer.nsecsElapsed()) / 1000.0;
    std::printf("%-44s %7d calls %12.1f us/call\n", what, calls, micros / calls);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int writes = argc > 2 ? std::atoi(argv[2]) : 2000;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/trovale.ini");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fileWithMarks(keys)) < 0)
        return 1;
    // Closing flushes the buffered text, so the size printed next and the IniFile below see the
    // whole file.
    file.close();
    std::printf("%d keys, %lld bytes\n", keys, static_cast<long long>(QFile(path).size()));

    IniFile ini(path);
    // Kept as a row of its own so that the one-time cost of the first access is not spread over
    // the reads that follow.
    report("first read (parses the file)", 1, [&](int) { ini.readNumber(Groups, markKey(0), 0); });
    report("read mark", keys, [&](int i) { ini.readNumber(Groups, markKey(i), 0); });
    // Writes what the key already holds, since only reads came before: i = 10003 with 10000 keys
    // gives key 3 and 100003.
    report("write held mark (file untouched)", writes,
           [&](int i) { ini.writeNumber(Groups, markKey(i % keys), 100000 + i % keys); });
    // Still six digits but a different value: the default 2000 writes store 200000 to 201999.
    report("write mark of the same length (in place)", writes,
           [&](int i) { ini.writeNumber(Groups, markKey(i % keys), 200000 + i); });
    // Seven digits replace six. With the defaults each write meets a key not yet lengthened, so
    // the length changes every time.
    report("write mark of a new length (whole file)", writes,
           [&](int i) { ini.writeNumber(Groups, markKey(i % keys), 3000000 + i); });
    report("read mark then write it, as a pass does", writes, [&](int i) {
        // Scatters the accesses instead of walking the file in order: with 10000 keys, i = 0, 1, 2
        // gives keys 0, 7919, 5838. The two numbers share no factor, so no key repeats within the
        // default 2000 rounds.
        const QByteArray key = markKey((i * 7919) % keys);
        ini.writeNumber(Groups, key, ini.readNumber(Groups, key, 0) + 1);
    });
    return 0;
}
