#include "ui/MainWindow.h"

#include "connections/SavedConnection.h"
#include "errors/DatabaseError.h"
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
#include <memory>
#include <vector>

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

// The failure's type, read without rethrowing it into a handler of its own.
bool isCancel(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError& e) {
        return e.kind() == ErrorKind::Cancelled;
    } catch (...) {
        return false;
    }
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

void MainWindow::applyCurrentConnection()
{
    applyCurrentConnectionThen([](std::exception_ptr closingFailure) {
        if (closingFailure)
            std::rethrow_exception(closingFailure);
    });
}

// Applying closes the open connection, which talks to the server (it rolls
// back what is open): that goes to the worker, and the row's settings are
// taken once it is closed. A row change met while other work runs is applied
// when that work has ended.
void MainWindow::applyCurrentConnectionThen(const std::function<void(std::exception_ptr closingFailure)>& next)
{
    if (worker_.busy()) {
        applyWhenIdle_ = true;
        return;
    }
    if (!server_.connected()) {
        server_.apply(ServerLogin::of(connections_.current()));
        next(nullptr);
        return;
    }
    runServerWork([this](WorkMonitor&) { server_.disconnect(); },
                  [this, next](std::exception_ptr failure) {
                      server_.apply(ServerLogin::of(connections_.current()));
                      next(failure);
                  });
}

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

void MainWindow::runServerWork(ServerWorker::Work work, ServerWorker::Done done)
{
    worker_.start(std::move(work), [this, done = std::move(done)](std::exception_ptr failure) {
        // What the work's own handler cannot answer goes to the default
        // error report; the window then goes on as after any work.
        reportFailures([&] { done(failure); });
        workEnded();
    });
}

void MainWindow::workEnded()
{
    if (worker_.busy())
        return; // `done` started the next piece.
    if (closeWhenIdle_) {
        close();
        return;
    }
    if (applyWhenIdle_) {
        applyWhenIdle_ = false;
        reportFailures([this] { applyCurrentConnection(); });
    }
}

// Nothing that would start other server work, or change the connection the
// running work uses, can be reached while it runs.
void MainWindow::showServerWorkRunning(bool running)
{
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
    if (backupRunning_) {
        ui->Button6->show();
        return;
    }
    QTimer::singleShot(kCancelOfferDelay, this, [this] {
        if (worker_.busy() && ui->PageControl1->currentWidget() == ui->TabSheet2)
            ui->Button6->show();
    });
}

void MainWindow::cancelServerWork() { worker_.requestCancel(); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!worker_.busy()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window closes once the work has stopped, which takes the server a
    // moment: the connection must not be dropped under a running statement.
    event->ignore();
    if (closeWhenIdle_)
        return;
    reportFailures([this] {
        if (backupRunning_ && !modalWindows().confirmCancelBackupAndQuit())
            return;
        // The question was open while the work went on: it may have ended.
        if (!worker_.busy()) {
            close();
            return;
        }
        closeWhenIdle_ = true;
        worker_.requestCancel();
    });
}

// ---------------------------------------------------------------- frame, menu

void MainWindow::connectFrame()
{
    ui->TabSheet2->installEventFilter(this);
    connect(ui->MenuItem3, &QAction::triggered, this, &MainWindow::showAboutBox);
    connect(ui->MenuItem4, &QAction::triggered, this, &MainWindow::quit);
    connect(&worker_, &ServerWorker::busyChanged, this, &MainWindow::showServerWorkRunning);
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
        applyCurrentConnectionThen([this](std::exception_ptr closingFailure) {
            if (closingFailure) {
                answerConnectionTest(closingFailure);
                return;
            }
            // A failed connect leaves the connection closed.
            runServerWork([this](WorkMonitor& monitor) { server_.connect(monitor); },
                          [this](std::exception_ptr failure) { answerConnectionTest(failure); });
        });
    });
}

void MainWindow::answerConnectionTest(std::exception_ptr failure)
{
    if (!failure) {
        modalWindows().message(ModalWindows::MessageKind::Information, QStringLiteral("Test"),
                               QStringLiteral("Connessione riuscita "));
        return;
    }
    if (isCancel(failure))
        return; // Given up with the window's closing: nobody waits for the answer.
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError& e) {
        modalWindows().message(ModalWindows::MessageKind::Error, QStringLiteral("Error"),
                               QStringLiteral("A database error has occurred. Technical error message: ") +
                                   QString::fromUtf8(e.what()));
    }
}

// ------------------------------------------------------------- Databases page

void MainWindow::connectDatabasesPage()
{
    connect(ui->Button1, &QPushButton::clicked, this, [this] { refreshDatabaseList(); });
    connect(ui->Button5, &QPushButton::clicked, this, &MainWindow::backupSelectedDatabase);
    connect(ui->Button6, &QPushButton::clicked, this, &MainWindow::cancelServerWork);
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
        if (worker_.busy())
            return;
        // Filled on the worker; read here once it has ended.
        struct Listing {
            bool opened = false;
            std::vector<std::string> names;
        };
        auto listing = std::make_shared<Listing>();
        runServerWork(
            [this, listing](WorkMonitor& monitor) {
                server_.connect(monitor);
                listing->opened = true;
                listing->names = server_.databaseNames(monitor);
            },
            [this, listing, reportOverPaintedPage](std::exception_ptr failure) {
                if (listing->opened)
                    ui->ldb->clear();
                if (!failure) {
                    QStringList names;
                    for (const std::string& name : listing->names)
                        names << QString::fromStdString(name);
                    ui->ldb->addItems(names);
                    return;
                }
                if (isCancel(failure)) {
                    if (!closeWhenIdle_)
                        modalWindows().message(ModalWindows::MessageKind::Information,
                                               QStringLiteral("Connessione annullata"),
                                               QStringLiteral("La connessione al server è stata annullata."));
                    return;
                }
                // The page the user asked for is on the screen, whole,
                // before its report covers it.
                if (reportOverPaintedPage && ui->TabSheet2->isVisible())
                    ui->TabSheet2->repaint();
                std::rethrow_exception(failure);
            });
    });
}

void MainWindow::backupSelectedDatabase()
{
    reportFailures([this] {
        if (worker_.busy())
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
        const std::string path = backupFileDialog_.fileName().toStdString();

        // The notice is on the screen before the statement goes out.
        showBackupRunning(true);
        ui->TabSheet2->repaint();
        runServerWork(
            [this, name = database.toStdString(), path](WorkMonitor& monitor) { server_.backup(name, path, monitor); },
            [this, database](std::exception_ptr failure) {
                showBackupRunning(false);
                if (!failure) {
                    modalWindows().message(ModalWindows::MessageKind::Information, QStringLiteral("Backup completato"),
                                           QStringLiteral("Il backup di ") + database +
                                               QStringLiteral(" è stato completato."));
                    return;
                }
                if (isCancel(failure)) {
                    if (!closeWhenIdle_)
                        modalWindows().message(
                            ModalWindows::MessageKind::Information, QStringLiteral("Backup annullato"),
                            QStringLiteral("Il backup di ") + database + QStringLiteral(" è stato annullato."));
                    return;
                }
                std::rethrow_exception(failure);
            });
    });
}

void MainWindow::showBackupRunning(bool running)
{
    backupRunning_ = running;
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
    const int percent = worker_.busy() ? worker_.reportedPercent() : 0;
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
