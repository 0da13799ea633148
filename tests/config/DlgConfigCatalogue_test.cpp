#include "DlgConfigFixture.h"

#include "client/NewsServer.h"

#include <QEvent>
#include <QFrame>
#include <QProgressBar>
#include <QThread>

#include <memory>

namespace {

// A server whose group names come slowly, as over the bus from a large
// server; at the last name it notes what the dialog showed meanwhile.
class SlowNames : public NewsServer
{
public:
    static constexpr qint32 Count = 100;
    std::function<void()> atFirstName;
    std::function<void()> atLastName;

    qint32 NewsGrpCount() override { return Count; }
    QByteArray NewsGrpName(qint32 index) override
    {
        QThread::msleep(2);
        if (index == 0 && atFirstName)
            atFirstName();
        if (index == Count - 1 && atLastName)
            atLastName();
        return "de.g" + QByteArray::number(index);
    }
    qint32 NewsGrpOpen(const QByteArray &) override { return 0; }
    qint32 NewsArtNoMin(qint32) override { return 0; }
    qint32 NewsArtNoMax(qint32) override { return 0; }
    QByteArray NewsArtText(qint32, qint32) override { return {}; }
    void NewsImport(const QByteArray &, const QByteArray &, bool, bool) override {}
    void NewsGrpClose(qint32) override {}
};

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// While the names come, the dialog paints what needs painting (here, its
// panel, as when a window moves off it then) and shows how many have come;
// afterwards the bar is gone.
TEST_F(DlgConfigTest, CatalogueBuildKeepsTheDialogPaintedAndShowsHowFar)
{
    TDlgConfig &d = open();
    PaintCounter counter;
    d.listsPanel->installEventFilter(&counter);
    int paintsMeanwhile = -1;
    bool barShown = false;
    int barMaximum = -1;
    setNewsServerFactory([&](const QString &) {
        auto server = std::make_unique<SlowNames>();
        server->atFirstName = [&] {
            counter.paints = 0;
            d.listsPanel->update();
        };
        server->atLastName = [&] {
            paintsMeanwhile = counter.paints;
            barShown = d.pKatalog->isVisible();
            barMaximum = d.pKatalog->maximum();
        };
        return server;
    });
    throughChooser([&] { click(d.butNeu); }, ChooserAnswer::cancel());
    EXPECT_GT(paintsMeanwhile, 0) << "the dialog was not painted while the names came";
    EXPECT_TRUE(barShown);
    EXPECT_EQ(barMaximum, SlowNames::Count);
    EXPECT_FALSE(d.pKatalog->isVisible());
}

} // namespace
