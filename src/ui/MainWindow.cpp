#include "ui/MainWindow.h"

#include "ui/AboutBox.h"
#include "ui/BottomRightAnchor.h"
#include "errors/DatabaseError.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ModalWindows.h"
#include "ui/ReportFailures.h"
#include "ui_MainWindow.h"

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

MainWindow::MainWindow(std::string tablePath, QWidget* parent)
    : QMainWindow(parent),
      backupFileDialog_(QStringLiteral("Backup database"), QStringLiteral("MSSQL Backup (*.bak);;Tutti i files (*)"),
              QStringLiteral("bak")),
      ui(new Ui::MainWindow), tablePath_(std::move(tablePath))
{
    ui->setupUi(this);
    move(kDesignedPlace);
    sizeLabelsToText(ui->PageControl1);
    new BottomRightAnchor(ui->BitBtn1, kDesignedPageSize);
    new BottomRightAnchor(ui->BitBtn2, kDesignedPageSize);
    connections_.AfterScroll = [this](SavedConnectionsTable& t) { applyCurrentConnection(t); };
    connections_.AfterInsert = [this](SavedConnectionsTable& t) { prepareNewConnection(t); };
    connectFrame();
    connectServerPage();
    connectDatabasesPage();
    placeBusyNotice();
    try {
        openSavedConnections();
    } catch (const std::exception& e) {
        ErrorReportingApplication::instance()->reportFailure(e);
        // The window still opens, on the Server page rather than on a
        // Databases page that would try a server nobody chose.
        ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    }
}

MainWindow::~MainWindow() { delete ui; }

void MainWindow::openSavedConnections()
{
    connections_.close();
    connections_.setFileName(tablePath_);
    connections_.open();
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
}

void MainWindow::applyCurrentConnection(SavedConnectionsTable& table) { server_.applySavedConnection(table); }

void MainWindow::prepareNewConnection(SavedConnectionsTable& table)
{
    table.setFieldInt("port", 0);
    ui->DBEdit1->setFocus();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A page's on-show handler runs when the page becomes the shown page: when
    // it is made current while the window is visible, or when the window is
    // first shown with it current. A spontaneous show (the window coming back
    // from being minimised) shows no page anew. The failure is reported here,
    // inside the page change, which then completes with the page current.
    if (watched == ui->TabSheet2 && event->type() == QEvent::Show && !event->spontaneous()) {
        reportFailures([this] { databasesPageShown(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- frame, menu

void MainWindow::connectFrame()
{
    ui->TabSheet2->installEventFilter(this);
    connect(ui->MenuItem3, &QAction::triggered, this, &MainWindow::showAboutBox);
    connect(ui->MenuItem4, &QAction::triggered, this, &MainWindow::quit);
}

void MainWindow::showAboutBox()
{
    if (about_)
        about_->exec();
}

void MainWindow::quit() { QApplication::quit(); }

// ---------------------------------------------------------------- Server page

void MainWindow::connectServerPage()
{
    connectionsSource_.setObjectName(QStringLiteral("Datasource2"));
    connectionsSource_.setTable(&connections_);
    ui->DBGrid2->bind(&connectionsSource_);
    ui->DBEdit1->bind(&connectionsSource_, "descr");
    ui->DBEdit2->bind(&connectionsSource_, "host");
    ui->DBEdit3->bind(&connectionsSource_, "port");
    ui->DBEdit3->setWholeNumber(true);
    ui->DBEdit4->bind(&connectionsSource_, "user");
    ui->DBEdit5->bind(&connectionsSource_, "pass");
    ui->DBEdit6->bind(&connectionsSource_, "database");
    ui->DBComboBox1->bind(&connectionsSource_, "dbtype");
    ui->DBNavigator1->bind(&connectionsSource_);
    // Saving the current row applies it, so that the Databases page never
    // works on a server other than the one the page shows as saved.
    connections_.AfterPost = [this](SavedConnectionsTable& t) { applyCurrentConnection(t); };
    connect(ui->BitBtn1, &QPushButton::clicked, this, &MainWindow::goToDatabasesPage);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &MainWindow::testConnection);
}

// Moves on with the settings applied last: neither saves what is pending nor
// applies the row as it stands.
void MainWindow::goToDatabasesPage()
{
    reportFailures([this] {
        if (connections_.recordCount() <= 0) {
            ErrorReportingApplication::instance()->modalWindows().notice(
                QStringLiteral("Nessuna connessione a database."));
            return;
        }
        ui->PageControl1->setCurrentWidget(ui->TabSheet2);
    });
}

// Tests the row as the page shows it, unsaved typing included; the pending
// change stays pending. The window waits for the server.
void MainWindow::testConnection()
{
    // Only the database errors of applying and connecting are this handler's
    // to answer; anything else goes to the default error report.
    reportFailures([this] {
        ModalWindows& windows = ErrorReportingApplication::instance()->modalWindows();
        connectionsSource_.updateRecord();
        try {
            applyCurrentConnection(connections_);
            server_.connect();
        } catch (const DatabaseError& e) {
            server_.disconnect();
            windows.message(ModalWindows::MessageKind::Error, QStringLiteral("Error"),
                            QStringLiteral("A database error has occurred. Technical error message: ") +
                                QString::fromUtf8(e.what()));
            return;
        }
        windows.message(ModalWindows::MessageKind::Information, QStringLiteral("Test"),
                        QStringLiteral("Connessione riuscita "));
    });
}

// ------------------------------------------------------------- Databases page

void MainWindow::connectDatabasesPage()
{
    connect(ui->Button1, &QPushButton::clicked, this, [this] { reportFailures([this] { refreshDatabaseList(); }); });
    connect(ui->Button5, &QPushButton::clicked, this, &MainWindow::backupSelectedDatabase);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &MainWindow::goToServerPage);
}

// The busy notice is designed 311 pixels wide at left 300; in a wider font its
// bold text would run past the page's right edge. It keeps its designed centre
// instead, under "Backup database selezionato".
void MainWindow::placeBusyNotice()
{
    constexpr int designedLeft = 300;
    constexpr int designedWidth = 311;
    QLabel* notice = ui->Label10;
    if (notice->width() > designedWidth)
        notice->move(designedLeft + (designedWidth - notice->width()) / 2, notice->y());
}

void MainWindow::databasesPageShown()
{
    emit databasesPageShowing();
    refreshDatabaseList();
}

// A failed open leaves the list and its selection as they were; a failed
// listing leaves it empty.
void MainWindow::refreshDatabaseList()
{
    server_.connect();
    ui->ldb->clear();
    QStringList names;
    for (const std::string& name : server_.databaseNames())
        names << QString::fromStdString(name);
    ui->ldb->addItems(names);
}

void MainWindow::backupSelectedDatabase()
{
    reportFailures([this] {
        ModalWindows& windows = ErrorReportingApplication::instance()->modalWindows();
        const QList<QListWidgetItem*> selected = ui->ldb->selectedItems();
        if (selected.isEmpty()) {
            windows.message(ModalWindows::MessageKind::Error, QStringLiteral("Errore"),
                            QStringLiteral("Non hai specificato nessun database per il quale fare il backup."));
            return;
        }
        const QString database = selected.first()->text();
        if (!backupFileDialog_.execute(windows))
            return;

        ui->Label10->show();
        // The window is blocked from the moment the statement goes out until
        // the server has finished: the notice is drawn in the hook or not at all.
        try {
            server_.backup(database.toStdString(), backupFileDialog_.fileName().toStdString(),
                           [] { QCoreApplication::processEvents(); });
        } catch (...) {
            ui->Label10->hide();
            throw;
        }
        ui->Label10->hide();
        windows.message(ModalWindows::MessageKind::Information, QStringLiteral("Backup completato"),
                        QStringLiteral("Il backup di ") + database + QStringLiteral(" è stato completato."));
    });
}

void MainWindow::goToServerPage()
{
    reportFailures([this] { ui->PageControl1->setCurrentWidget(ui->TabSheet1); });
}

} // namespace quorvane
