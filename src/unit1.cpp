#include "unit1.h"

#include "about.h"
#include "ui/BottomRightAnchor.h"
#include "errors/DatabaseError.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ModalWindows.h"
#include "ui/ReportFailures.h"
#include "connections/SavedConnection.h"
#include "ui_unit1.h"

#include <QEvent>
#include <QStringList>

namespace quorvane {

namespace {

// The pages' client size the designed positions refer to.
constexpr QSize kDesignedPageSize(680, 420);
// Where the window opens on the screen, as designed (not centred); the window
// definition keeps only its size for a main window.
constexpr QPoint kDesignedPlace(322, 42);

// Labels take the size of their text, whatever font the platform gives.
void sizeLabelsToText(QWidget* area)
{
    for (QLabel* label : area->findChildren<QLabel*>())
        label->adjustSize();
}

} // namespace

TForm1::TForm1(std::string tablePath, QWidget* parent)
    : QMainWindow(parent),
      Savebck(QStringLiteral("Backup database"), QStringLiteral("MSSQL Backup (*.bak);;Tutti i files (*)"),
              QStringLiteral("bak")),
      ui(new Ui::TForm1), tablePath_(std::move(tablePath))
{
    ui->setupUi(this);
    move(kDesignedPlace);
    sizeLabelsToText(ui->PageControl1);
    new BottomRightAnchor(ui->BitBtn1, kDesignedPageSize);
    new BottomRightAnchor(ui->BitBtn2, kDesignedPageSize);
    dbsrv.AfterScroll = [this](SavedConnectionsTable& t) { dbsrvAfterScroll(t); };
    dbsrv.AfterInsert = [this](SavedConnectionsTable& t) { dbsrvAfterInsert(t); };
    connectFrame();
    connectServerPage();
    connectDatabasesPage();
    placeBusyNotice();
    try {
        FormCreate();
    } catch (const std::exception& e) {
        ErrorReportingApplication::instance()->reportFailure(e);
        // The window still opens, on the Server page rather than on a
        // Databases page that would try a server nobody chose.
        ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    }
}

TForm1::~TForm1() { delete ui; }

void TForm1::FormCreate()
{
    dbsrv.close();
    dbsrv.setFileName(tablePath_);
    dbsrv.open();
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
}

void TForm1::dbsrvAfterScroll(SavedConnectionsTable& table) { ZConnection1.apply(ServerLogin::of(table.current())); }

void TForm1::dbsrvAfterInsert(SavedConnectionsTable& table)
{
    table.setFieldInt("port", 0);
    ui->DBEdit1->setFocus();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // A page's on-show handler runs when the page becomes the shown page: when
    // it is made current while the window is visible, or when the window is
    // first shown with it current. A spontaneous show (the window coming back
    // from being minimised) shows no page anew. The failure is reported here,
    // inside the page change, which then completes with the page current.
    if (watched == ui->TabSheet2 && event->type() == QEvent::Show && !event->spontaneous()) {
        try {
            TabSheet2Show();
        } catch (const std::exception& e) {
            ErrorReportingApplication::instance()->reportFailure(e);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- frame, menu

void TForm1::connectFrame()
{
    ui->TabSheet2->installEventFilter(this);
    connect(ui->MenuItem3, &QAction::triggered, this, &TForm1::MenuItem3Click);
    connect(ui->MenuItem4, &QAction::triggered, this, &TForm1::MenuItem4Click);
}

void TForm1::MenuItem3Click()
{
    if (about_)
        about_->exec();
}

void TForm1::MenuItem4Click() { QApplication::quit(); }

// ---------------------------------------------------------------- Server page

void TForm1::connectServerPage()
{
    Datasource2.setObjectName(QStringLiteral("Datasource2"));
    Datasource2.setTable(&dbsrv);
    ui->DBGrid2->bind(&Datasource2);
    ui->DBEdit1->bind(&Datasource2, "descr");
    ui->DBEdit2->bind(&Datasource2, "host");
    ui->DBEdit3->bind(&Datasource2, "port");
    ui->DBEdit3->setWholeNumber(true);
    ui->DBEdit4->bind(&Datasource2, "user");
    ui->DBEdit5->bind(&Datasource2, "pass");
    ui->DBEdit6->bind(&Datasource2, "database");
    ui->DBComboBox1->bind(&Datasource2, "dbtype");
    ui->DBNavigator1->bind(&Datasource2);
    dbsrv.AfterPost = [this](SavedConnectionsTable& t) { dbsrvAfterPost(t); };
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn8Click);
}

// Moves on with the settings applied last: neither saves what is pending nor
// applies the row as it stands.
void TForm1::BitBtn1Click()
{
    if (dbsrv.recordCount() <= 0) {
        ErrorReportingApplication::instance()->modalWindows().notice(
            QStringLiteral("Nessuna connessione a database."));
        return;
    }
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
}

// Tests the row as the page shows it, unsaved typing included; the pending
// change stays pending. The window waits for the server.
void TForm1::BitBtn8Click()
{
    // Only the database errors of applying and connecting are this handler's
    // to answer; anything else goes to the default error report.
    reportFailures([this] {
        ModalWindows& windows = ErrorReportingApplication::instance()->modalWindows();
        Datasource2.updateRecord();
        try {
            dbsrvAfterScroll(dbsrv);
            ZConnection1.connect();
        } catch (const DatabaseError& e) {
            ZConnection1.disconnect();
            windows.message(ModalWindows::MessageKind::Error, QStringLiteral("Error"),
                            QStringLiteral("A database error has occurred. Technical error message: ") +
                                QString::fromUtf8(e.what()));
            return;
        }
        windows.message(ModalWindows::MessageKind::Information, QStringLiteral("Test"),
                        QStringLiteral("Connessione riuscita "));
    });
}

// Saving the current row applies it, so that the Databases page never works
// on a server other than the one the page shows as saved.
void TForm1::dbsrvAfterPost(SavedConnectionsTable& table) { ZConnection1.apply(ServerLogin::of(table.current())); }

// ------------------------------------------------------------- Databases page

void TForm1::connectDatabasesPage()
{
    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
}

// The busy notice is designed 311 pixels wide at left 300; in a wider font its
// bold text would run past the page's right edge. It keeps its designed centre
// instead, under "Backup database selezionato".
void TForm1::placeBusyNotice()
{
    constexpr int designedLeft = 300;
    constexpr int designedWidth = 311;
    QLabel* notice = ui->Label10;
    if (notice->width() > designedWidth)
        notice->move(designedLeft + (designedWidth - notice->width()) / 2, notice->y());
}

void TForm1::TabSheet2Show()
{
    emit databasesPageShowing();
    refreshDatabaseList();
}

void TForm1::Button1Click() { refreshDatabaseList(); }

// A failed open leaves the list and its selection as they were; a failed
// listing leaves it empty.
void TForm1::refreshDatabaseList()
{
    ZConnection1.connect();
    ui->ldb->clear();
    QStringList names;
    for (const std::string& name : ZConnection1.databaseNames())
        names << QString::fromStdString(name);
    ui->ldb->addItems(names);
}

void TForm1::Button5Click()
{
    ModalWindows& windows = ErrorReportingApplication::instance()->modalWindows();
    const QList<QListWidgetItem*> selected = ui->ldb->selectedItems();
    if (selected.isEmpty()) {
        windows.message(ModalWindows::MessageKind::Error, QStringLiteral("Errore"),
                        QStringLiteral("Non hai specificato nessun database per il quale fare il backup."));
        return;
    }
    const QString database = selected.first()->text();
    if (!Savebck.execute(windows))
        return;

    ui->Label10->show();
    // The window is blocked from the moment the statement goes out until the
    // server has finished: the notice is drawn in the hook or not at all.
    try {
        ZConnection1.backup(database.toStdString(), Savebck.fileName().toStdString(),
                            [] { QCoreApplication::processEvents(); });
    } catch (...) {
        ui->Label10->hide();
        throw;
    }
    ui->Label10->hide();
    windows.message(ModalWindows::MessageKind::Information, QStringLiteral("Backup completato"),
                    QStringLiteral("Il backup di ") + database + QStringLiteral(" è stato completato."));
}

void TForm1::BitBtn2Click() { ui->PageControl1->setCurrentWidget(ui->TabSheet1); }

} // namespace quorvane
