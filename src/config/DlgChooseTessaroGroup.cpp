#include "config/DlgChooseTessaroGroup.h"

#include "config/DesignFont.h"
#include "config/ListBox.h"
#include "platform/Text8.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QStyle>

#include <memory>

namespace {

QPushButton *neuerKnopf(QWidget *parent, const char *name, const QString &text, const QRect &rect)
{
    auto *knopf = new QPushButton(text, parent);
    knopf->setObjectName(QLatin1String(name));
    knopf->setGeometry(rect);
    return knopf;
}

void fuelle(QListWidget *lb, const QByteArrayList &list)
{
    QStringList zeilen;
    zeilen.reserve(list.size());
    for (const QByteArray &eintrag : list)
        zeilen.append(QString::fromLocal8Bit(eintrag));
    lb->clear();
    lb->addItems(zeilen);
}

// The first entry equal to name when only ASCII capitals are lowered; none
// selected when no entry is. The view scrolls to its current row when shown.
void markiere(QListWidget *lb, const QByteArrayList &list, const QByteArray &name)
{
    const QByteArray gesucht = asciiLower(name);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (asciiLower(list[i]) == gesucht) {
            lb->setCurrentRow(int(i));
            return;
        }
    }
}

// The selected row, -1 when none (a current row alone is no selection).
int gewaehlteZeile(const QListWidget *lb)
{
    const QList<QListWidgetItem *> gewaehlt = lb->selectedItems();
    return gewaehlt.isEmpty() ? -1 : lb->row(gewaehlt.first());
}

// The window with its frame centred on the screen that the window in front
// is on, not on that window.
void zentriereAufBildschirm(QWidget *form)
{
    const QWidget *vorne = QApplication::activeWindow();
    const QScreen *bildschirm = vorne ? vorne->screen() : form->screen();
    form->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form->frameGeometry().size(),
                                   bildschirm->availableGeometry())
                   .topLeft());
}

} // namespace

TDlgChooseTessaroGroup::TDlgChooseTessaroGroup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgChooseTessaroGroup"));
    setWindowTitle(QStringLiteral("Tessarogruppe auswählen"));
    setzeEntwurfsschrift(this);

    groupsCaption = new QLabel(QStringLiteral("Verfügbare Gruppen im Tessaro:"), this);
    groupsCaption->setObjectName(QStringLiteral("Label1"));
    groupsCaption->move(14, 12);
    groupsCaption->adjustSize();

    lb = new ListBox(this);
    lb->setObjectName(QStringLiteral("lb"));
    lb->setGeometry(13, 32, 248, 277);
    lb->setSortingEnabled(false);
    connect(lb, &ListBox::dblClick, this, &TDlgChooseTessaroGroup::lbDblClick);

    Button1 = neuerKnopf(this, "Button1", QStringLiteral("&OK"), QRect(280, 33, 114, 25));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // A chooser confirmed without a chosen row would hand its caller the
    // name it was given, and a new target or source would be added without
    // a name: OK, and Enter with it, waits for a row.
    Button1->setEnabled(false);
    connect(lb, &QListWidget::itemSelectionChanged, this,
            [this] { Button1->setEnabled(gewaehlteZeile(lb) >= 0); });

    Button2 = neuerKnopf(this, "Button2", QStringLiteral("&Abbruch"), QRect(280, 73, 114, 25));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(lb, Button1);
    setTabOrder(Button1, Button2);
    setFixedSize(405, 322);
}

// Placed when shown, once the window knows its frame; this replaces the
// dialog's own placement over the window in front.
void TDlgChooseTessaroGroup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        zentriereAufBildschirm(this);
}

// A double-click below the rows with none chosen confirms nothing, as OK
// would not.
void TDlgChooseTessaroGroup::lbDblClick()
{
    if (Button1->isEnabled())
        done(QDialog::Accepted);
}

bool WaehleTessaroGruppe(QByteArray &name, const QByteArrayList &list)
{
    // Owned here, so that the form is freed on every way out.
    const auto form = std::make_unique<TDlgChooseTessaroGroup>();
    fuelle(form->lb, list);
    markiere(form->lb, list, name);

    const bool ok = form->exec() == QDialog::Accepted;
    const int zeile = gewaehlteZeile(form->lb);
    if (ok && zeile >= 0)
        name = list[zeile];
    return ok;
}
