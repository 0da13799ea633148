#include "config/DlgChooseTessaroGroup.h"

#include "platform/Text8.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>

#include <memory>

namespace {

// Design metrics: a font 11 pixels high, the size the layout was drawn for.
constexpr int DesignFontPixels = 11;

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

} // namespace

TDlgChooseTessaroGroup::TDlgChooseTessaroGroup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgChooseTessaroGroup"));
    setWindowTitle(QStringLiteral("Tessarogruppe auswählen"));
    QFont schrift = font();
    schrift.setPixelSize(DesignFontPixels);
    setFont(schrift);

    Label1 = new QLabel(QStringLiteral("Verfügbare Gruppen im Tessaro:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(14, 12);
    Label1->adjustSize();

    lb = new QListWidget(this);
    lb->setObjectName(QStringLiteral("lb"));
    lb->setGeometry(13, 32, 248, 277);
    lb->setSelectionMode(QAbstractItemView::SingleSelection);
    lb->setSortingEnabled(false);
    lb->setUniformItemSizes(true);
    lb->viewport()->installEventFilter(this);

    Button1 = neuerKnopf(this, "Button1", QStringLiteral("&OK"), QRect(280, 33, 114, 25));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    Button2 = neuerKnopf(this, "Button2", QStringLiteral("&Abbruch"), QRect(280, 73, 114, 25));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(lb, Button1);
    setTabOrder(Button1, Button2);
    setFixedSize(405, 322);
}

void TDlgChooseTessaroGroup::lbDblClick()
{
    done(QDialog::Accepted);
}

// Any double-click inside the list closes it as OK, as the list's own
// double-click event did, not only one on an item.
bool TDlgChooseTessaroGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lb->viewport() && event->type() == QEvent::MouseButtonDblClick)
        lbDblClick();
    return QDialog::eventFilter(watched, event);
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
