// What one update of the progress window costs on the offscreen platform:
// the walk shows every group's name, the copy every article's position.
//
//   QT_QPA_PLATFORM=offscreen bench_status [Google Benchmark options]

#include "GroupNames.h"

#include "app/DStatus.h"

#include <QApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

namespace {
void GroupName(benchmark::State &state)
{
    StatusOeffnen(QStringLiteral("Trovales 1.3"));
    long i = 0;
    for (auto _ : state)
        StatusText(benchGroupName(i++));
    StatusSchliessen();
}
BENCHMARK(GroupName);

// The label's share of it: the new text, without processing the events
// that paint it.
void GroupNameWithoutPainting(benchmark::State &state)
{
    StatusOeffnen(QStringLiteral("Trovales 1.3"));
    QLabel *label = DlgStatus()->labGruppe;
    long i = 0;
    for (auto _ : state) {
        label->setText(QString::fromLocal8Bit(benchGroupName(i++)));
    }
    StatusSchliessen();
}
BENCHMARK(GroupNameWithoutPainting);

void ArticlePosition(benchmark::State &state)
{
    StatusOeffnen(QStringLiteral("Trovales 1.3"));
    StatusArtikelBereich(0, 1000000);
    qint32 i = 0;
    for (auto _ : state)
        StatusArtikelPosition(++i);
    StatusSchliessen();
}
BENCHMARK(ArticlePosition);
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
