#include "ui/MainWindow.h"

#include "connections/SavedConnection.h"
#include "ui/AboutBox.h"
#include "ui/BottomRightAnchor.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ModalWindows.h"
#include "ui/ReportFailures.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QProgressBar>
#include <QStringList>
#include <QTabBar>

#include <chrono>
#include <stdexcept>

namespace quorvane {

namespace {

// The pages' client size the designed positions refer to.
constexpr QSize kDesignedPageSize(680, 420);
// Where the window opens on the screen, as designed (not centred); the window
// definition keeps only its size for a main window.
constexpr QPoint kDesignedPlace(322, 42);

// How long a listing or a login runs before "Annulla" is offered for it.
constexpr std::chrono::milliseconds kCancelOfferDelay(400);

// Labels take the size of their text, whatever font the platform gives.
void sizeLabelsToText(QWidget* area)
{
    for (QLabel* label : area->findChildren<QLabel*>())
        label->adjustSize();
}

QString elapsedText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

ModalWindows& modalWindows() { return ErrorReportingApplication::instance()->modalWindows(); }

// A failure of server work that its page does not answer itself goes to the
// default error report.
void reportUnanswered(const ServerWorkOutcome& outcome)
{
    if (const WorkFailed* failed = outcome.as<WorkFailed>())
        ErrorReportingApplication::instance()->reportFailure(failed->error);
    else if (const WorkBroke* broke = outcome.as<WorkBroke>())
        ErrorReportingApplication::instance()->reportFailure(std::runtime_error(broke->what));
}

} // namespace

MainWindow::MainWindow(std::string tablePath, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), tablePath_(std::move(tablePath)),
      backupFileDialog_(QStringLiteral("Backup database"), QStringLiteral("MSSQL Backup (*.bak);;Tutti i files (*)"),
                        QStringLiteral("bak"))
{
    ui->setupUi(this);
    move(kDesignedPlace);
    sizeLabelsToText(ui->PageControl1);
    new BottomRightAnchor(ui->BitBtn1, kDesignedPageSize);
    new BottomRightAnchor(ui->BitBtn2, kDesignedPageSize);
    connections_.AfterScroll = [this](SavedConnectionsTable&) { applyCurrentConnection(); };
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

// Applying closes the open connection, which talks to the server (it rolls
// back what is open): the session does that on its worker, and takes the
// row's settings once it is closed. A row change met while other work runs
// is applied when that work has ended.
void MainWindow::applyCurrentConnection() { session_.apply(ServerLogin::of(connections_.current())); }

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
    // from being minimised) shows no page anew.
    if (watched == ui->TabSheet2 && event->type() == QEvent::Show && !event->spontaneous())
        reportFailures([this] { databasesPageShown(); });
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------ server work

void MainWindow::serverWorkStarted(const ServerWork& work)
{
    if (work.kind == ServerWorkKind::Backup) {
        // The notice is on the screen before the statement goes out.
        showBackupRunning(true);
        ui->TabSheet2->repaint();
    }
    showServerWorkRunning(&work);
}

// What a page's own handler cannot answer goes to the default error report;
// the window then goes on as after any work.
void MainWindow::serverWorkEnded(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    showServerWorkRunning(nullptr);
    reportFailures([&] {
        switch (work.kind) {
        case ServerWorkKind::Closing:
            reportUnanswered(outcome);
            break;
        case ServerWorkKind::LogIn:
            answerConnectionTest(outcome);
            break;
        case ServerWorkKind::Listing:
            showDatabaseList(outcome);
            break;
        case ServerWorkKind::Backup:
            answerBackup(work, outcome);
            break;
        }
    });
}

// Nothing that would start other server work, or change the connection the
// running work uses, can be reached while it runs.
// `work`: the work that runs, or nullptr once it has ended.
void MainWindow::showServerWorkRunning(const ServerWork* work)
{
    const bool running = work != nullptr;
    // Disabling takes the focus from the control that has it (a new row's
    // first field, as the connection in use is closed): it goes back after.
    if (running)
        focusBeforeWork_ = QApplication::focusWidget();
    ui->GroupBox1->setEnabled(!running);
    ui->BitBtn1->setEnabled(!running);
    ui->BitBtn2->setEnabled(!running);
    ui->Button1->setEnabled(!running);
    ui->Button5->setEnabled(!running);
    QTabWidget* pages = ui->PageControl1;
    for (int page = 0; page < pages->count(); ++page)
        pages->setTabEnabled(page, !running || page == pages->currentIndex());
    // Work started on the Databases page (a listing, a login, a backup)
    // can be given up from there: at once for a backup, after a moment for
    // the rest, so that a listing the server answers at once does not make
    // the button flash.
    ui->Button6->setEnabled(running);
    if (!running && focusBeforeWork_ && focusBeforeWork_->isEnabled() && focusBeforeWork_->isVisible())
        focusBeforeWork_->setFocus();
    if (!running || pages->currentWidget() != ui->TabSheet2) {
        ui->Button6->hide();
        return;
    }
    if (work->kind == ServerWorkKind::Backup) {
        ui->Button6->show();
        return;
    }
    QTimer::singleShot(kCancelOfferDelay, this, [this] {
        if (session_.busy() && ui->PageControl1->currentWidget() == ui->TabSheet2)
            ui->Button6->show();
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!session_.busy()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window closes once the work has stopped, which takes the server a
    // moment: the connection must not be dropped under a running statement.
    event->ignore();
    if (session_.closing())
        return;
    reportFailures([this] {
        const ServerWork* running = session_.running();
        if (running && running->kind == ServerWorkKind::Backup && !modalWindows().confirmCancelBackupAndQuit())
            return;
        // The question was open while the work went on: it may have ended,
        // and the session then says closed() at once.
        session_.close();
    });
}

// ---------------------------------------------------------------- frame, menu

void MainWindow::connectFrame()
{
    ui->TabSheet2->installEventFilter(this);
    connect(ui->MenuItem3, &QAction::triggered, this, &MainWindow::showAboutBox);
    connect(ui->MenuItem4, &QAction::triggered, this, &MainWindow::quit);
    connect(&session_, &ServerSession::workStarted, this, &MainWindow::serverWorkStarted);
    connect(&session_, &ServerSession::workEnded, this, &MainWindow::serverWorkEnded);
    connect(&session_, &ServerSession::closed, this, &MainWindow::close);
    elapsedTicker_.setInterval(1000);
    connect(&elapsedTicker_, &QTimer::timeout, this, &MainWindow::showElapsedTime);
}

void MainWindow::showAboutBox()
{
    if (about_)
        about_->exec();
}

// Closing the window ends the program; during server work it first asks
// (see closeEvent).
void MainWindow::quit() { close(); }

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
    connections_.AfterPost = [this](SavedConnectionsTable&) { applyCurrentConnection(); };
    connect(ui->BitBtn1, &QPushButton::clicked, this, &MainWindow::goToDatabasesPage);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &MainWindow::testConnection);
}

// Moves on with the settings applied last: neither saves what is pending nor
// applies the row as it stands.
void MainWindow::goToDatabasesPage()
{
    reportFailures([this] {
        if (connections_.recordCount() <= 0) {
            modalWindows().notice(QStringLiteral("Nessuna connessione a database."));
            return;
        }
        ui->PageControl1->setCurrentWidget(ui->TabSheet2);
    });
}

// Tests the row as the page shows it, unsaved typing included; the pending
// change stays pending. Only the database errors of applying and connecting
// are this handler's to answer; anything else goes to the default error
// report.
void MainWindow::testConnection()
{
    reportFailures([this] {
        connectionsSource_.updateRecord();
        // Refused only while other work runs, when the page is disabled.
        if (!session_.logIn(ServerLogin::of(connections_.current())))
            applyCurrentConnection();
    });
}

// A failure of closing the connection in use counts as the test's own.
void MainWindow::answerConnectionTest(const ServerWorkOutcome& outcome)
{
    if (outcome.as<LoggedIn>()) {
        modalWindows().message(ModalWindows::MessageKind::Information, QStringLiteral("Test"),
                               QStringLiteral("Connessione riuscita "));
        return;
    }
    if (outcome.cancelled())
        return; // Given up with the window's closing: nobody waits for the answer.
    if (const WorkFailed* failed = outcome.as<WorkFailed>()) {
        modalWindows().message(ModalWindows::MessageKind::Error, QStringLiteral("Error"),
                               QStringLiteral("A database error has occurred. Technical error message: ") +
                                   QString::fromUtf8(failed->error.what()));
        return;
    }
    reportUnanswered(outcome);
}

// ------------------------------------------------------------- Databases page

void MainWindow::connectDatabasesPage()
{
    connect(ui->Button1, &QPushButton::clicked, this, [this] { refreshDatabaseList(); });
    connect(ui->Button5, &QPushButton::clicked, this, &MainWindow::backupSelectedDatabase);
    connect(ui->Button6, &QPushButton::clicked, &session_, &ServerSession::requestCancel);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &MainWindow::goToServerPage);
}

// The busy notice is designed 311 pixels wide at left 300; in a wider font its
// bold text would run past the page's right edge. It keeps its designed centre
// instead, under "Backup database selezionato". The progress bar and "Annulla"
// share its line below it.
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
    refreshDatabaseList(true);
}

// A failed open leaves the list and its selection as they were; a failed
// listing leaves it empty. A login given up with "Annulla" leaves the list
// as it was.
void MainWindow::refreshDatabaseList(bool reportOverPaintedPage)
{
    reportFailures([&] {
        if (session_.listDatabases())
            listingForShownPage_ = reportOverPaintedPage;
    });
}

void MainWindow::showDatabaseList(const ServerWorkOutcome& outcome)
{
    if (outcome.connectionOpened)
        ui->ldb->clear();
    if (const DatabasesListed* listed = outcome.as<DatabasesListed>()) {
        QStringList names;
        for (const std::string& name : listed->names)
            names << QString::fromStdString(name);
        ui->ldb->addItems(names);
        return;
    }
    if (outcome.cancelled()) {
        if (!outcome.closing)
            modalWindows().message(ModalWindows::MessageKind::Information, QStringLiteral("Connessione annullata"),
                                   QStringLiteral("La connessione al server è stata annullata."));
        return;
    }
    // The page the user asked for is on the screen, whole, before its
    // report covers it.
    if (listingForShownPage_ && ui->TabSheet2->isVisible())
        ui->TabSheet2->repaint();
    reportUnanswered(outcome);
}

void MainWindow::backupSelectedDatabase()
{
    reportFailures([this] {
        if (session_.busy())
            return;
        ModalWindows& windows = modalWindows();
        const QList<QListWidgetItem*> selected = ui->ldb->selectedItems();
        if (selected.isEmpty()) {
            windows.message(ModalWindows::MessageKind::Error, QStringLiteral("Errore"),
                            QStringLiteral("Non hai specificato nessun database per il quale fare il backup."));
            return;
        }
        const QString database = selected.first()->text();
        if (!backupFileDialog_.execute(windows))
            return;
        // Its notice shows as it starts (serverWorkStarted). Refused, with
        // nothing to show, only when other work began while the dialog was
        // open.
        (void)session_.backUp(database.toStdString(), backupFileDialog_.fileName().toStdString());
    });
}

void MainWindow::answerBackup(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    showBackupRunning(false);
    const QString database = QString::fromStdString(work.database);
    if (outcome.as<BackupFinished>()) {
        modalWindows().message(ModalWindows::MessageKind::Information, QStringLiteral("Backup completato"),
                               QStringLiteral("Il backup di ") + database + QStringLiteral(" è stato completato."));
        return;
    }
    if (outcome.cancelled()) {
        if (!outcome.closing)
            modalWindows().message(ModalWindows::MessageKind::Information, QStringLiteral("Backup annullato"),
                                   QStringLiteral("Il backup di ") + database + QStringLiteral(" è stato annullato."));
        return;
    }
    reportUnanswered(outcome);
}

void MainWindow::showBackupRunning(bool running)
{
    ui->Label10->setVisible(running);
    ui->ProgressBar1->setVisible(running);
    if (running) {
        backupClock_.start();
        showElapsedTime();
        elapsedTicker_.start();
    } else {
        elapsedTicker_.stop();
    }
}

// Once a second the bar shows the percent the server reported last and how
// long the backup has taken so far, both in one paint. The server's reports
// (every few seconds on a real server, twice a second from the test server)
// wait for that tick rather than wake the window each.
void MainWindow::showElapsedTime()
{
    QProgressBar* bar = ui->ProgressBar1;
    const QString format = QStringLiteral("%p%  ") + elapsedText(backupClock_.elapsed());
    const int percent = session_.busy() ? session_.reportedPercent() : 0;
    if (format == bar->format() && percent == bar->value())
        return;
    bar->setUpdatesEnabled(false);
    bar->setFormat(format);
    bar->setValue(percent);
    bar->setUpdatesEnabled(true);
}

void MainWindow::goToServerPage()
{
    reportFailures([this] { ui->PageControl1->setCurrentWidget(ui->TabSheet1); });
}

} // namespace quorvane
