// The first "Neu" of the configuration dialog against the news server on
// the session bus: the time from the click on its button until the group
// chooser is shown with a row for every group of the server and its list
// has been painted; the chooser is then closed. The first click builds
// the catalogues, which fetches every group name through the bus; a second
// click, timed the same way, shows what the chooser alone costs.
//
//   QT_QPA_PLATFORM=offscreen bench_first_new GROUPS
//
// GROUPS is how many groups the server holds. Prints the seconds of both
// clicks, "FIRST SECOND".

#include "client/NewsServer.h"
#include "client/TessaroServer.h"
#include "config/DlgChooseTessaroGroup.h"
#include "config/TDlgConfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void die(const QByteArray &text)
{
    std::fprintf(stderr, "bench_first_new: %s\n", text.constData());
    std::exit(1);
}

// Once the chooser's list has been painted: takes the time and the rows,
// then closes the chooser.
class ChooserWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painted || !watched->parent()
            || watched->parent()->objectName() != QLatin1String("lb"))
            return false;
        auto *chooser = qobject_cast<TDlgChooseTessaroGroup *>(QApplication::activeModalWidget());
        if (!chooser)
            return false;
        m_painted = true;
        // Queued, so that it runs once the painting is done.
        QMetaObject::invokeMethod(
            this,
            [this, chooser] {
                m_seconds = double(m_clock.nsecsElapsed()) / 1e9;
                m_rows = chooser->lb->count();
                chooser->reject();
            },
            Qt::QueuedConnection);
        return false;
    }

    double click(QToolButton *button, qsizetype groups)
    {
        m_painted = false;
        m_rows = -1;
        m_clock.start();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        if (m_rows < 0)
            die("the chooser was not shown and painted");
        if (m_rows != groups)
            die("the chooser shows " + QByteArray::number(m_rows) + " rows instead of " + QByteArray::number(groups));
        return m_seconds;
    }

private:
    QElapsedTimer m_clock;
    bool m_painted = false;
    qsizetype m_rows = -1;
    double m_seconds = 0;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        die("usage: bench_first_new GROUPS");
    const qsizetype groups = std::atol(argv[1]);
    setNewsServerFactory(createTessaroServer);

    TDlgConfig dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitForWindowExposed(&dialog))
        die("the dialog was not shown");
    auto *neu = dialog.findChild<QToolButton *>(QStringLiteral("butNeu"));
    if (!neu)
        die("the dialog has no butNeu");

    ChooserWatch watch;
    app.installEventFilter(&watch);
    const double first = watch.click(neu, groups);
    const double second = watch.click(neu, groups);
    std::printf("%.6f %.6f\n", first, second);
    return 0;
}
