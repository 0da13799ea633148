#include "ConfigurationShots.h"

#include "Picture.h"

#include "config/DlgChooseTessaroGroup.h"
#include "config/TDlgConfig.h"
#include "platform/Error.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {
template<typename Control>
Control *control(QWidget *form, const char *name)
{
    auto *found = form->findChild<Control *>(QLatin1String(name));
    if (!found)
        throw Error(QStringLiteral("%1 hat kein Steuerelement %2").arg(form->objectName(), QLatin1String(name)));
    return found;
}

// The dialog with the open menu over it, where each lies on the screen.
QPixmap withMenu(QWidget *dialog, QMenu *menu)
{
    const QRect dialogArea(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    const QRect menuArea = menu->geometry();
    const QRect both = dialogArea.united(menuArea);
    QPixmap picture(both.size());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawPixmap(dialogArea.topLeft() - both.topLeft(), dialog->grab());
    painter.drawPixmap(menuArea.topLeft() - both.topLeft(), menu->grab());
    return picture;
}

// Clicks the button and grabs the modal dialog it opens, then closes that
// dialog with Abbruch.
QPixmap chooserOpenedBy(QToolButton *button)
{
    QPixmap picture;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *chooser = qobject_cast<TDlgChooseTessaroGroup *>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        poll.stop();
        picture = chooser->grab();
        chooser->reject();
    });
    poll.start();
    button->click();
    if (picture.isNull())
        throw Error(QStringLiteral("Die Gruppenauswahl ging nicht auf"));
    return picture;
}
} // namespace

void shootConfiguration(IniFile &)
{
    TDlgConfig dialog;
    // At the screen's top left, so that the screen's right edge does not
    // push the Extras menu away from its button.
    dialog.move(dialog.screen()->availableGeometry().topLeft());
    dialog.show();
    dialog.activateWindow();
    control<QListWidget>(&dialog, "lb")->setCurrentRow(0);
    control<QListWidget>(&dialog, "lb2")->setCurrentRow(1);
    savePicture(&dialog, QStringLiteral("konfiguration.png"));

    control<QToolButton>(&dialog, "butExtra2")->click();
    auto *extras = control<QMenu>(&dialog, "popExtras");
    QCoreApplication::processEvents();
    if (!extras->isVisible())
        throw Error(QStringLiteral("Das Menü Extras ging nicht auf"));
    savePicture(withMenu(&dialog, extras), QStringLiteral("konfiguration-extras.png"));
    extras->close();

    savePicture(chooserOpenedBy(control<QToolButton>(&dialog, "butEdit")), QStringLiteral("gruppenauswahl.png"));
    dialog.reject();
}
