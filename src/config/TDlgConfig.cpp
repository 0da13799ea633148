/*
 * Builds the configuration dialog with fixed geometry, connects its controls to the handlers and
 * stores the table on OK. The constructor creates controls and menus first, then connects handlers
 * and keys to them, and fills the lists last. User actions reach the handlers through sicher,
 * which turns an exception into a message box. OK runs accept, which closes the dialog only after
 * speichere has checked and stored the targets; Abbruch closes it without that step.
 */
#include "config/TDlgConfig.h"

#include "config/Catalogues.h"
#include "config/Configuration.h"
#include "config/DesignFont.h"
#include "config/ListBox.h"
#include "config/TargetCheck.h"
#include "platform/Error.h"
#include "platform/MessageBoxes.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <exception>

namespace {
QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption,
                         const QRect &geometry)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setGeometry(geometry);
    // A click must not take the focus from the lists; connectKeys later widens this to focus by
    // Tab.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

ListBox *listBox(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *list = new ListBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(geometry);
    return list;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, const QPoint &position,
              int width)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    // The design width fits the design font; another family may need more.
    label->setGeometry(position.x(), position.y(), qMax(width, label->sizeHint().width()),
                       qMax(13, label->sizeHint().height()));
    return label;
}

QAction *menuItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}
} // namespace

TDlgConfig::TDlgConfig(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgConfig"));
    setWindowTitle(QStringLiteral("Trovale"));
    // Comes before createControls, because label() measures its captions with the font then in
    // force.
    setzeEntwurfsschrift(this);
    setFixedSize(448, 342);
    createControls();
    createMenus();
    connectHandlers();
    connectKeys();
    // Both callbacks capture this, so they must not outlive the dialog; the destructor takes them
    // back.
    setKatalogAnzeige({[this](qint32 received, qint32 count) { zeigeKatalogFortschritt(received, count); },
                       [this] { katalogFertig(); }});
    // Comes last, since filling the lists touches lb, lb2 and the speed buttons.
    FormCreate();
}

TDlgConfig::~TDlgConfig()
{
    // A catalogue build after the dialog is gone would otherwise call into a freed object.
    setKatalogAnzeige({});
}

void TDlgConfig::createControls()
{
    listsPanel = new QFrame(this);
    listsPanel->setObjectName(QStringLiteral("Panel1"));
    listsPanel->setGeometry(12, 10, 426, 284);
    listsPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);

    targetsCaption = label(listsPanel, "Label1", QStringLiteral("Zielgruppe:"), {11, 11}, 53);
    sourcesCaption = label(listsPanel, "Label2", QStringLiteral("Quellgruppe(n):"), {196, 11}, 72);
    butNeu = speedButton(listsPanel, "butNeu", QStringLiteral("Neu"), {11, 31, 55, 20});
    butEdit = speedButton(listsPanel, "butEdit", QStringLiteral("Edit"), {66, 31, 46, 20});
    butDel = speedButton(listsPanel, "butDel", QStringLiteral("Löschen"), {112, 31, 66, 20});
    butNeu2 = speedButton(listsPanel, "butNeu2", QStringLiteral("Neu"), {194, 31, 50, 20});
    butEdit2 = speedButton(listsPanel, "butEdit2", QStringLiteral("Edit"), {245, 31, 40, 20});
    butDel2 = speedButton(listsPanel, "butDel2", QStringLiteral("Löschen"), {286, 31, 62, 20});
    butExtra2 = speedButton(listsPanel, "butExtra2", QStringLiteral("Extras"), {349, 31, 60, 20});
    lb = listBox(listsPanel, "lb", {11, 54, 167, 215});
    lb2 = listBox(listsPanel, "lb2", {194, 55, 216, 215});

    butOK = new QPushButton(QStringLiteral("&OK"), this);
    butOK->setObjectName(QStringLiteral("butOK"));
    butOK->setGeometry(216, 305, 105, 28);
    butOK->setDefault(true);
    butAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    butAbbruch->setObjectName(QStringLiteral("butAbbruch"));
    butAbbruch->setGeometry(334, 305, 105, 28);

    // Shares the bottom row with the buttons: it ends at x = 12 + 190 = 202, left of OK at 216. It
    // stays hidden until a catalogue build reports progress.
    pKatalog = new QProgressBar(this);
    pKatalog->setObjectName(QStringLiteral("pKatalog"));
    pKatalog->setGeometry(12, 309, 190, 20);
    pKatalog->setFormat(QStringLiteral("Gruppen: %v von %m"));
    pKatalog->hide();
    lb->setFocus();
}

void TDlgConfig::createMenus()
{
    // The dialog owns both menus; they are made once and only shown again by ZeigeMenue.
    popNeu2 = new QMenu(this);
    popNeu2->setObjectName(QStringLiteral("popNeu2"));
    NeueGruppe1 = menuItem(popNeu2, "NeueGruppe1", QStringLiteral("Neue &Gruppe"));
    NeueHierarchie1 = menuItem(popNeu2, "NeueHierarchie1", QStringLiteral("Neue &Hierarchie"));
    ohneGruppe1 = menuItem(popNeu2, "ohneGruppe1", QStringLiteral("&ohne Gruppe"));
    ohneHierarchie1 = menuItem(popNeu2, "ohneHierarchie1", QStringLiteral("ohne H&ierarchie"));

    popExtras = new QMenu(this);
    popExtras->setObjectName(QStringLiteral("popExtras"));
    mnuHoch = menuItem(popExtras, "mnuHoch", QStringLiteral("Eintrag &hoch"));
    mnuRunter = menuItem(popExtras, "mnuRunter", QStringLiteral("Eintrag &runter"));
    extrasSeparator = popExtras->addSeparator();
    extrasSeparator->setObjectName(QStringLiteral("N1"));
    mnuHShow = menuItem(popExtras, "mnuHShow", QStringLiteral("&Anzeige der Gruppen in Hierarchie"));
    mnuH2G = menuItem(popExtras, "mnuH2G", QStringLiteral("&Hierarchie in Gruppen wandeln"));
    mnuG2H = menuItem(popExtras, "mnuG2H", QStringLiteral("Einzelgruppe(n) in Hierarchie wandeln"));
}

// Runs the handler and shows an Error or std::exception as a message, since an exception must not
// travel out of a slot through Qt's event loop. Whatever the handler changed before the throw
// stays changed. Exceptions of other types pass through.
template<typename Handler>
void TDlgConfig::sicher(Handler handler)
{
    try {
        handler();
    } catch (const Error &error) {
        messageBoxes().show(MessageBoxes::Icon::Error, QStringLiteral("Trovale"), error.text());
    } catch (const std::exception &error) {
        messageBoxes().show(MessageBoxes::Icon::Error, QStringLiteral("Trovale"),
                            QString::fromLocal8Bit(error.what()));
    }
}

void TDlgConfig::connectHandlers()
{
    // Wraps a member function in a callable without parameters, so that it fits clicked(bool) and
    // triggered(bool) alike; Qt drops the argument.
    const auto guarded = [this](void (TDlgConfig::*handler)()) {
        return [this, handler] { sicher([this, handler] { (this->*handler)(); }); };
    };
    // The refresh chain refills the lists itself; only the user's changes
    // of the selection count as clicks.
    const auto onUserSelection = [this, guarded](void (TDlgConfig::*handler)()) {
        // The flag is tested when the signal arrives, not when the connection is made. The signal
        // is delivered directly, while the refill still holds the flag.
        return [this, handler = guarded(handler)] {
            if (!m_fuelltListen)
                handler();
        };
    };
    connect(lb, &QListWidget::itemSelectionChanged, this, onUserSelection(&TDlgConfig::lbClick));
    connect(lb2, &QListWidget::itemSelectionChanged, this, onUserSelection(&TDlgConfig::lb2Click));

    connect(butNeu, &QToolButton::clicked, this, guarded(&TDlgConfig::butNeuClick));
    connect(butEdit, &QToolButton::clicked, this, guarded(&TDlgConfig::butEditClick));
    connect(butDel, &QToolButton::clicked, this, guarded(&TDlgConfig::butDelClick));
    connect(butNeu2, &QToolButton::clicked, this, guarded(&TDlgConfig::butNeu2Click));
    connect(butEdit2, &QToolButton::clicked, this, guarded(&TDlgConfig::butEdit2Click));
    connect(butDel2, &QToolButton::clicked, this, guarded(&TDlgConfig::butDel2Click));
    connect(butExtra2, &QToolButton::clicked, this, guarded(&TDlgConfig::butExtra2Click));

    connect(NeueGruppe1, &QAction::triggered, this, guarded(&TDlgConfig::NeueGruppe1Click));
    connect(NeueHierarchie1, &QAction::triggered, this, guarded(&TDlgConfig::NeueHierarchie1Click));
    connect(ohneGruppe1, &QAction::triggered, this, guarded(&TDlgConfig::ohneGruppe1Click));
    connect(ohneHierarchie1, &QAction::triggered, this, guarded(&TDlgConfig::ohneHierarchie1Click));
    connect(mnuHoch, &QAction::triggered, this, guarded(&TDlgConfig::mnuHochClick));
    connect(mnuRunter, &QAction::triggered, this, guarded(&TDlgConfig::mnuRunterClick));
    connect(mnuG2H, &QAction::triggered, this, guarded(&TDlgConfig::mnuG2HClick));
    // Both items share one handler that tells them apart by pointer, so each connection captures
    // its own item by value.
    for (QAction *item : {mnuHShow, mnuH2G}) {
        connect(item, &QAction::triggered, this,
                [this, item] { sicher([this, item] { mnuH2GClick(item); }); });
    }

    // accept is virtual, so this reaches TDlgConfig::accept with its check and storing, although
    // the base class is named.
    connect(butOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(butAbbruch, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgConfig::FormCreate()
{
    setWindowTitle(QStringLiteral("Trovale V" TROVALE_VERSION " von Kesselbrink konfigurieren"));
    // The list is still empty here, so selectedRow gives -1: the dialog opens with no target
    // selected, lb2 disabled and only butNeu enabled among the speed buttons.
    ZeigeZiele();
}

void TDlgConfig::accept()
{
    // Stays false when speichere refuses or throws, as sicher swallows the exception after showing
    // it. The dialog then remains open with the user's entries.
    bool gespeichert = false;
    sicher([this, &gespeichert] { gespeichert = speichere(); });
    if (gespeichert)
        QDialog::accept();
}

// Checked before anything is written, so that a refused target is named
// while the user can still change it, and the stored table stays whole.
bool TDlgConfig::speichere()
{
    // An empty result means that no target is refused. Otherwise the offending row is selected
    // before the message appears, so the user sees which target it concerns.
    if (const std::optional<ZielFehler> fehler = pruefeZiele()) {
        ZeigeZiele(fehler->zeile);
        messageBoxes().show(MessageBoxes::Icon::Error, QStringLiteral("Trovale"), fehler->text);
        return false;
    }
    // Without a file set, OK still closes the dialog but writes nothing.
    if (KonfigDatei)
        SchreibeKonfiguration(*KonfigDatei);
    return true;
}

void ZeigeMenue(QMenu *menu, QWidget *control)
{
    // Opens the menu at the middle of the control, for butExtra2 with its 60 by 20 pixels at (30,
    // 10). popup() returns at once, so the chosen item's handler runs later, from its triggered
    // signal, and reads QuellIndex only then.
    menu->popup(control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2)));
}
