// The group chooser over lists of several sizes: filled, the preselected
// entry (the last one) marked and scrolled to, shown, its list painted
// once, then closed. Run it on the offscreen platform.
//
//   QT_QPA_PLATFORM=offscreen bench_chooser [--sizes 10000,100000] [...]

#include "GroupNames.h"
#include "Sizes.h"

#include "config/DlgChooseTessaroGroup.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QListWidget>

namespace {
// Closes the chooser once its list has been painted.
class CloseAfterPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->parent()
            && watched->parent()->objectName() == QLatin1String("lb")) {
            if (QWidget *dialog = QApplication::activeModalWidget())
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            painted = true;
        }
        return false;
    }
    bool painted = false;
};

void ChooserBench(benchmark::State &state)
{
    QByteArrayList names;
    for (long i = 0; i < state.range(0); ++i)
        names.append(benchGroupName(i));
    CloseAfterPaint closer;
    qApp->installEventFilter(&closer);
    for (auto _ : state) {
        closer.painted = false;
        QByteArray name = names.last();
        WaehleTessaroGruppe(name, names);
        if (!closer.painted)
            state.SkipWithError("the list was never painted");
    }
    qApp->removeEventFilter(&closer);
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    for (long size : takeSizes(argc, argv, {10000, 100000}))
        benchmark::RegisterBenchmark("Gruppenauswahl", ChooserBench)->Arg(size)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
