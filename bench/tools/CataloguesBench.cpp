// BaueKataloge over server lists of several sizes. The server is an
// in-memory list: the bus is measured by the walk benchmark, this one
// measures what the catalogues cost on top of fetching the names.
//
//   bench_catalogues [--sizes 10000,100000] [Google Benchmark options]

#include "GroupNames.h"
#include "Sizes.h"

#include "client/NewsServer.h"
#include "config/Catalogues.h"
#include "config/ConfigState.h"

#include <stdexcept>

namespace {
QByteArrayList serverGroups;

class ListServer : public NewsServer
{
public:
    qint32 NewsGrpCount() override { return qint32(serverGroups.size()); }
    QByteArray NewsGrpName(qint32 index) override { return serverGroups.at(index); }
    qint32 NewsGrpOpen(const QByteArray &) override { throw std::logic_error("not used"); }
    qint32 NewsArtNoMin(qint32) override { throw std::logic_error("not used"); }
    qint32 NewsArtNoMax(qint32) override { throw std::logic_error("not used"); }
    QByteArray NewsArtText(qint32, qint32) override { throw std::logic_error("not used"); }
    void NewsImport(const QByteArray &, const QByteArray &, bool, bool) override
    {
        throw std::logic_error("not used");
    }
    void NewsGrpClose(qint32) override { throw std::logic_error("not used"); }
};

void BaueKatalogeBench(benchmark::State &state)
{
    serverGroups.clear();
    for (long i = 0; i < state.range(0); ++i)
        serverGroups.append(benchGroupName(i));
    for (auto _ : state) {
        KatalogeGebaut = false;
        Gruppenkatalog.clear();
        Hierarchiekatalog.clear();
        BaueKataloge();
        benchmark::DoNotOptimize(Hierarchiekatalog.texts.size());
    }
    state.counters["Muster"] = double(Hierarchiekatalog.texts.size());
}
} // namespace

int main(int argc, char **argv)
{
    setNewsServerFactory([](const QString &) { return std::make_unique<ListServer>(); });
    for (long size : takeSizes(argc, argv, {10000, 100000}))
        benchmark::RegisterBenchmark("BaueKataloge", BaueKatalogeBench)->Arg(size)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
