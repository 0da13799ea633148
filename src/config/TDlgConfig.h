#pragma once

#include "config/ConfigState.h"
#include "config/ListBox.h"

#include <QDialog>
#include <QElapsedTimer>

class IniFile;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

// The configuration dialog: edits the target table Ziele and its source
// lists in memory. The list boxes are only a view; every change goes to the
// table first and is then shown by a reload (ZeigeZiele / ZeigeQuellen).
class TDlgConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgConfig(QWidget *parent = nullptr);
    ~TDlgConfig() override;

    QFrame *listsPanel;
    QPushButton *butOK;
    QPushButton *butAbbruch;
    ListBox *lb;
    QLabel *targetsCaption;
    ListBox *lb2;
    QLabel *sourcesCaption;
    QToolButton *butNeu;
    QToolButton *butEdit;
    QToolButton *butDel;
    QToolButton *butNeu2;
    QToolButton *butEdit2;
    QToolButton *butDel2;
    QMenu *popNeu2;
    QAction *NeueGruppe1;
    QAction *NeueHierarchie1;
    QAction *ohneGruppe1;
    QAction *ohneHierarchie1;
    QToolButton *butExtra2;
    QMenu *popExtras;
    QAction *mnuHoch;
    QAction *mnuRunter;
    QAction *extrasSeparator;
    QAction *mnuHShow;
    QAction *mnuH2G;
    QAction *mnuG2H;
    // Shown only while the catalogues are built: how many group names
    // have come.
    QProgressBar *pKatalog;

public Q_SLOTS:
    // OK and Enter: stores the table, and closes only when it is stored; a
    // target the file cannot hold, or a failing write, is shown and the
    // dialog stays open.
    void accept() override;

protected:
    // The dialog's keys on its lists and speed buttons (DlgConfigKeys.cpp).
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend void ZeigeKonfiguration(IniFile &ini);

    void createControls();
    void createMenus();
    void connectHandlers();
    void connectKeys();
    void zeigeKatalogFortschritt(qint32 received, qint32 count);
    void katalogFertig();
    QToolButton *speedButtonForKey(const QObject *watched, const QKeyEvent &key) const;
    // Runs a handler so that no error reaches Qt: an error shows in the
    // error box and the dialog stays open.
    template<typename Handler>
    void sicher(Handler handler);

    void FormCreate();
    bool speichere();

    // The refresh chain. The overloads with a row select that row after the
    // reload (-1: none); the others keep the row that is selected now.
    void ZeigeZiele();
    void ZeigeZiele(int auswahl);
    void ZielGewaehlt();
    void ZeigeQuellen();
    void ZeigeQuellen(int auswahl);
    void QuelleGewaehlt();

    void lbClick();
    void lb2Click();
    void butNeuClick();
    void butEditClick();
    void butDelClick();
    void butNeu2Click();
    void NeueGruppe1Click();
    void NeueHierarchie1Click();
    void ohneGruppe1Click();
    void ohneHierarchie1Click();
    void neueQuelle(const QByteArrayList &katalog, const QByteArray &praefix);
    void butEdit2Click();
    void butDel2Click();
    void butExtra2Click();
    void mnuHochClick();
    void mnuRunterClick();
    void tauscheQuelle(int nachbar);
    void mnuH2GClick(QObject *Sender);
    void mnuG2HClick();

    // The selected row of a list box; -1 when none. (The current row may
    // be set without a selection.)
    static int selectedRow(const QListWidget *list);
    const QByteArray &zielName() const;

    IniFile *KonfigDatei = nullptr;
    int ZielIndex = -1;
    int QuellIndex = -1;
    SourceList *Quellen = nullptr;
    bool m_fuelltListen = false; // the refresh chain is refilling lb / lb2
    QElapsedTimer m_katalogGezeigt; // valid while the catalogues are built
};

// Opens the popup menu with its top left corner at the centre of the control.
void ZeigeMenue(QMenu *menu, QWidget *control);
