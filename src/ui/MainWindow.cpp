#include "ui/MainWindow.h"

#include "ui/AboutBox.h"
#include "ui/DatabasesPage.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ModalWindows.h"
#include "ui/ReportFailures.h"
#include "ui/ScheduleWords.h"
#include "ui/ServerPage.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace quorvane {

namespace {

// Where the window opens on the screen, as designed (not centred); the window
// definition keeps only its size for a main window.
constexpr QPoint kDesignedPlace(322, 42);

} // namespace

struct MainWindow::Pages {
    ServerPage* server;
    DatabasesPage* databases;
};

MainWindow::MainWindow(std::string tablePath, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), tablePath_(std::move(tablePath))
{
    ui->setupUi(this);
    addPages();
    // The designed size is the smallest: below it the pages would be cut off.
    setMinimumSize(size().expandedTo(minimumSizeHint()));
    move(kDesignedPlace);
    connect(ui->MenuItem3, &QAction::triggered, this, &MainWindow::showAboutBox);
    connect(ui->MenuItem4, &QAction::triggered, this, &MainWindow::quit);
    connect(&session_, &ServerSession::busyChanged, this, &MainWindow::showServerWorkRunning);
    connect(&session_, &ServerSession::closed, this, &MainWindow::closeWhenIdle);
    // Once the window is on the screen, before the user does anything.
    QTimer::singleShot(0, this, &MainWindow::readSchedules);
    try {
        openSavedConnections();
    } catch (const std::exception& e) {
        ErrorReportingApplication::instance()->reportFailure(e);
        // The window still opens, on the Server page rather than on a
        // Databases page that would try a server nobody chose.
        showPage(pages_->server);
    }
}

// The Databases page goes first: the page shown in its place is then the
// Server page, which has no on-show handler.
MainWindow::~MainWindow()
{
    if (scheduleRead_)
        scheduleRead_->wait();
    delete pages_->databases;
    delete pages_->server;
    delete ui;
}

// The Databases page is the current one as designed; start-up makes the
// Server page current once the table is open.
void MainWindow::addPages()
{
    pages_.reset(new Pages{new ServerPage(connections_, session_), new DatabasesPage(session_)});
    addPage(pages_->server);
    addPage(pages_->databases);
    showPage(pages_->databases);
    pages_->databases->setSchedulePlaces(&schedules_);
    connectPages();
}

void MainWindow::connectPages()
{
    ServerPage* server = pages_->server;
    DatabasesPage* databases = pages_->databases;
    connect(server, &ServerPage::serverShown, databases, &DatabasesPage::showServerOf);
    connect(server, &ServerPage::nextPageAsked, this, [this, databases] { showPage(databases); });
    connect(databases, &DatabasesPage::previousPageAsked, this, [this, server] { showPage(server); });
    connect(databases, &DatabasesPage::showing, this, &MainWindow::databasesPageShowing);
}

// A page's tab bears the page's title.
void MainWindow::addPage(QWidget* page) { ui->PageControl1->addTab(page, page->windowTitle()); }

void MainWindow::openSavedConnections()
{
    connections_.close();
    connections_.setFileName(tablePath_);
    connections_.open();
    showPage(pages_->server);
}

// A failure of the page's on-show handler leaves it current.
void MainWindow::showPage(QWidget* page)
{
    reportFailures([&] { ui->PageControl1->setCurrentWidget(page); });
}

void MainWindow::showServerWorkRunning(bool busy)
{
    QTabWidget* pages = ui->PageControl1;
    for (int page = 0; page < pages->count(); ++page)
        pages->setTabEnabled(page, !busy || page == pages->currentIndex());
}

// Made when first asked for, not with the window: most sessions never open
// it, and the window would show later for it.
void MainWindow::showAboutBox()
{
    if (!about_)
        about_ = new AboutBox(this);
    about_->exec();
}

// Closing the window ends the program; during server work it first asks
// (see closeEvent).
void MainWindow::quit() { close(); }

void MainWindow::closeWhenIdle() { QTimer::singleShot(0, this, &MainWindow::close); }

// The schedules' runs are the platform's to tell; one that cannot be read
// now is no reason to trouble the start.
void MainWindow::readSchedules()
{
    if (!schedules_.store)
        return;
    const ScheduleStore store = *schedules_.store;
    scheduleRead_.reset(QThread::create([this, store] {
        std::vector<ScheduleState> states;
        try {
            states = store.list();
        } catch (...) {
            return; // nothing may leave the thread: unread, nothing is said
        }
        // Delivered on the window's thread, and dropped if the window has
        // gone meanwhile.
        QMetaObject::invokeMethod(
            this, [this, states = std::move(states)] { sayFailedSchedules(states); }, Qt::QueuedConnection);
    }));
    scheduleRead_->start();
}

void MainWindow::sayFailedSchedules(const std::vector<ScheduleState>& states)
{
    QStringList failed;
    for (const ScheduleState& state : states)
        if (const QString line = lastRunFailureText(state); !line.isEmpty())
            failed << line;
    if (!failed.isEmpty())
        reportFailures([&] {
            modalWindows().message(ModalWindows::MessageKind::Error, tr("Pianificazioni"),
                                   failed.join(QLatin1Char('\n')));
        });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!pages_->server->settlePendingEdit()) {
        event->ignore();
        return;
    }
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
        if (running && running->kind == ServerWorkKind::Restore &&
            !modalWindows().confirm(tr("Un ripristino è in corso. Annullarlo e uscire? Il database potrebbe restare "
                                       "nello stato RESTORING.")))
            return;
        // The question was open while the work went on: it may have ended,
        // and the session then says closed() at once.
        session_.close();
    });
}

} // namespace quorvane
