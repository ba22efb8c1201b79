#include "ui/MainWindow.h"

#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsSchema.h"
#include "ui/AboutBox.h"
#include "ui/BottomRightAnchor.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ExactUtf8.h"
#include "ui/ModalWindows.h"
#include "ui/ReportFailures.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QStringList>
#include <QTabBar>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quorvane {

namespace {

// The pages' client size the designed positions refer to.
constexpr QSize kDesignedPageSize(680, 420);
// The designed page puts "Avanti" (372 to 409) into the group box's bottom
// edge (384): a page 16 pixels higher keeps the two 4 pixels apart.
constexpr QSize kSmallestPageSize(680, 436);
// Where the window opens on the screen, as designed (not centred); the window
// definition keeps only its size for a main window.
constexpr QPoint kDesignedPlace(322, 42);

// How long a listing or a login runs before "Annulla" is offered for it.
constexpr std::chrono::milliseconds kCancelOfferDelay(400);

// Labels take the size of their text, whatever font the platform gives. The
// ones filled while the window runs (the notices, the server's name) start
// empty and keep their designed box, their text shortened to fit it.
void sizeLabelsToText(QWidget* area)
{
    for (QLabel* label : area->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->adjustSize();
}

// Shows `text` in the label's box, shortened in the middle when it does not
// fit (a long path keeps its start and its file name); the whole text is
// the tooltip and the name a screen reader reads.
void showFitted(QLabel* label, const QString& text)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(text);
    label->setAccessibleName(text);
}

QString elapsedText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool sameLogin(const ServerLogin& a, const ServerLogin& b)
{
    return a.host == b.host && a.port == b.port && a.user == b.user && a.password.view() == b.password.view() &&
           a.unreadablePassword.has_value() == b.unreadablePassword.has_value();
}

ModalWindows& modalWindows() { return ErrorReportingApplication::instance()->modalWindows(); }

// The name a control binds a column of the saved connections by.
std::string column(SavedConnectionsSchema::ColumnId id) { return std::string(SavedConnectionsSchema::name(id)); }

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
      backupFileDialog_(tr("Backup database"), tr("MSSQL Backup (*.bak);;Tutti i files (*)"), QStringLiteral("bak"))
{
    ui->setupUi(this);
    // The designed size is the smallest: below it the pages' controls, at
    // their designed places, would be cut off or drawn over each other. A
    // page is never lower than what keeps its corner button clear of the
    // controls above it, whatever room the platform's menu and tabs take.
    ui->TabSheet1->setMinimumSize(kSmallestPageSize);
    ui->TabSheet2->setMinimumSize(kSmallestPageSize);
    setMinimumSize(size().expandedTo(minimumSizeHint()));
    move(kDesignedPlace);
    sizeLabelsToText(ui->PageControl1);
    showFitted(ui->ServerLabel, tr("Server: nessuna connessione"));
    new BottomRightAnchor(ui->BitBtn1, kDesignedPageSize);
    new BottomRightAnchor(ui->BitBtn2, kDesignedPageSize);
    connections_.AfterScroll = [this](SavedConnectionsTable&) { applyCurrentConnection(); };
    connections_.AfterInsert = [this](SavedConnectionsTable& t) { prepareNewConnection(t); };
    connections_.AfterCancel = [this](SavedConnectionsTable&) { applySavedRowAgain(); };
    connectFrame();
    connectServerPage();
    connectDatabasesPage();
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
void MainWindow::applyCurrentConnection()
{
    SavedConnection row = connections_.current();
    showServerOf(row);
    session_.apply(ServerLogin::of(std::move(row)));
}

void MainWindow::showServerOf(const SavedConnection& row)
{
    if (connections_.currentIndex() < 0) {
        showFitted(ui->ServerLabel, tr("Server: nessuna connessione"));
        return;
    }
    const QString host = QString::fromStdString(row.host);
    const QString where =
        row.port == 0 ? tr("%1, porta predefinita").arg(host) : tr("%1, porta %2").arg(host).arg(row.port);
    showFitted(ui->ServerLabel, tr("Server: %1 (%2)").arg(QString::fromStdString(row.descr), where));
}

// A dropped change may leave the session on values that were never saved (a
// test of a typed host, a new row): the saved row is applied again, so that
// the Databases page never works on a server the Server page does not show.
void MainWindow::applySavedRowAgain()
{
    if (!sameLogin(session_.login(), ServerLogin::of(connections_.current())))
        applyCurrentConnection();
}

void MainWindow::prepareNewConnection(SavedConnectionsTable& table)
{
    table.setFieldInt(column(SavedConnectionsSchema::Port), 0);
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
    // Reading the history takes a moment and stays out of sight: the page
    // is not disabled for it (see historyGivesWay).
    if (work.kind == ServerWorkKind::History)
        return;
    showServerWorkRunning(&work);
    showWorkNotice(work);
}

// What a page's own handler cannot answer goes to the default error report;
// the window then goes on as after any work.
void MainWindow::serverWorkEnded(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    if (work.kind != ServerWorkKind::History) {
        hideWorkNotices();
        showServerWorkRunning(nullptr);
    }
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
        case ServerWorkKind::History:
            showLastBackup(work, outcome);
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
    // Read as the backup starts: changing them meanwhile would change nothing.
    ui->verifyCheckBox->setEnabled(!running);
    ui->copyOnlyCheckBox->setEnabled(!running);
    ui->compressCheckBox->setEnabled(!running);
    QTabWidget* pages = ui->PageControl1;
    for (int page = 0; page < pages->count(); ++page)
        pages->setTabEnabled(page, !running || page == pages->currentIndex());
    // The list is the backup's own while it runs: its highlighted row is
    // always the database being backed up.
    ui->ldb->setEnabled(!running);
    if (!running && focusBeforeWork_ && focusBeforeWork_->isEnabled() && focusBeforeWork_->isVisible())
        focusBeforeWork_->setFocus();
}

MainWindow::WorkNotice MainWindow::noticeOn(const QWidget* page) const
{
    if (page == ui->TabSheet1)
        return {ui->ServerPageNotice, ui->ServerPageProgress, ui->ServerPageCancel};
    return {ui->Label10, ui->ProgressBar1, ui->Button6};
}

QString MainWindow::workText(const ServerWork& work) const
{
    const QString server = QString::fromStdString(work.server);
    switch (work.kind) {
    case ServerWorkKind::Closing:
        return tr("Chiusura della connessione a %1 in corso…").arg(server);
    case ServerWorkKind::LogIn:
        return tr("Connessione a %1 in corso…").arg(server);
    case ServerWorkKind::Listing:
        // A listing logs in first unless the connection is open.
        if (!session_.connected())
            return tr("Connessione a %1 in corso…").arg(server);
        return tr("Lettura dei database di %1 in corso…").arg(server);
    case ServerWorkKind::Backup:
        return tr("Backup di %1 in %2 in corso…")
            .arg(QString::fromStdString(work.database), QString::fromStdString(work.path));
    case ServerWorkKind::History:
        // Never shown: reading the history shows no notice.
        break;
    }
    return {};
}

void MainWindow::showWorkNotice(const ServerWork& work)
{
    runningWork_ = work;
    noticePage_ = ui->PageControl1->currentWidget();
    workClock_.start();
    const auto show = [this] {
        if (!session_.busy() || !runningWork_ || !noticePage_)
            return;
        const WorkNotice notice = noticeOn(noticePage_);
        showFitted(notice.text, workText(*runningWork_));
        notice.text->show();
        notice.bar->show();
        notice.cancel->setEnabled(true);
        notice.cancel->show();
        showElapsedTime();
        elapsedTicker_.start();
    };
    if (work.kind != ServerWorkKind::Backup) {
        QTimer::singleShot(kCancelOfferDelay, this, show);
        return;
    }
    // The notice is on the screen before the statement goes out.
    show();
    noticePage_->repaint();
}

void MainWindow::hideWorkNotices()
{
    elapsedTicker_.stop();
    runningWork_.reset();
    for (const QWidget* page : {static_cast<QWidget*>(ui->TabSheet1), static_cast<QWidget*>(ui->TabSheet2)}) {
        const WorkNotice notice = noticeOn(page);
        notice.text->hide();
        notice.bar->hide();
        notice.cancel->hide();
    }
}

void MainWindow::cancelServerWork()
{
    reportFailures([this] {
        if (!runningWork_)
            return;
        if (runningWork_->kind == ServerWorkKind::Backup &&
            !modalWindows().confirmStopBackup(QString::fromStdString(runningWork_->database)))
            return;
        // The backup may have ended while the question was open: there is
        // nothing left to stop then.
        if (!runningWork_)
            return;
        session_.requestCancel();
        // The notice stays until the outcome: a login or a listing first
        // waits a few seconds for an answer already on its way, and the
        // server takes a moment to stop a backup. The button has done its
        // part meanwhile.
        if (noticePage_)
            noticeOn(noticePage_).cancel->setEnabled(false);
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!settlePendingEdit()) {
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
        // The question was open while the work went on: it may have ended,
        // and the session then says closed() at once.
        session_.close();
    });
}

// Closing must not lose what was typed into a saved connection: the user
// saves it, drops it, or keeps the window. False keeps the window open,
// also when saving fails (the failure is reported).
bool MainWindow::settlePendingEdit()
{
    if (!connectionsSource_.editing())
        return true;
    const QString description = QString::fromStdString(connections_.descriptionAt(connections_.currentIndex()));
    bool settled = false;
    reportFailures([&] {
        switch (modalWindows().askSaveChanges(description)) {
        case ModalWindows::SaveAnswer::Save:
            connectionsSource_.post();
            break;
        case ModalWindows::SaveAnswer::Discard:
            connectionsSource_.cancel();
            break;
        case ModalWindows::SaveAnswer::KeepOpen:
            return;
        }
        settled = true;
    });
    return settled;
}

// ---------------------------------------------------------------- frame, menu

void MainWindow::connectFrame()
{
    ui->TabSheet2->installEventFilter(this);
    connect(ui->MenuItem3, &QAction::triggered, this, &MainWindow::showAboutBox);
    connect(ui->MenuItem4, &QAction::triggered, this, &MainWindow::quit);
    connect(&session_, &ServerSession::workStarted, this, &MainWindow::serverWorkStarted);
    connect(&session_, &ServerSession::workEnded, this, &MainWindow::serverWorkEnded);
    connect(&session_, &ServerSession::closed, this, &MainWindow::closeWhenIdle);
    elapsedTicker_.setInterval(1000);
    connect(&elapsedTicker_, &QTimer::timeout, this, &MainWindow::showElapsedTime);
}

void MainWindow::showAboutBox()
{
    if (about_)
        about_->exec();
}

void MainWindow::closeWhenIdle() { QTimer::singleShot(0, this, &MainWindow::close); }

// Closing the window ends the program; during server work it first asks
// (see closeEvent).
void MainWindow::quit() { close(); }

// ---------------------------------------------------------------- Server page

void MainWindow::connectServerPage()
{
    connectionsSource_.setObjectName(QStringLiteral("Datasource2"));
    connectionsSource_.setTable(&connections_);
    ui->DBGrid2->bind(&connectionsSource_);
    using Schema = SavedConnectionsSchema;
    ui->DBEdit1->bind(&connectionsSource_, column(Schema::Descr));
    ui->DBEdit2->bind(&connectionsSource_, column(Schema::Host));
    ui->DBEdit3->bind(&connectionsSource_, column(Schema::Port));
    ui->DBEdit3->setWholeNumber(true);
    ui->DBEdit4->bind(&connectionsSource_, column(Schema::User));
    ui->DBEdit5->bind(&connectionsSource_, column(Schema::Pass));
    ui->DBEdit6->bind(&connectionsSource_, column(Schema::Database));
    ui->DBComboBox1->bind(&connectionsSource_, column(Schema::Dbtype));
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
            modalWindows().notice(tr("Nessuna connessione a database."));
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
        if (historyGivesWay([this] { testConnection(); }))
            return;
        SavedConnection row = connections_.current();
        showServerOf(row);
        // Refused only while other work runs, when the page is disabled.
        if (!session_.logIn(ServerLogin::of(std::move(row))))
            applyCurrentConnection();
    });
}

// A failure of closing the connection in use counts as the test's own.
void MainWindow::answerConnectionTest(const ServerWorkOutcome& outcome)
{
    if (outcome.as<LoggedIn>()) {
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Test"), tr("Connessione riuscita "));
        return;
    }
    if (outcome.cancelled())
        return; // Given up with the window's closing: nobody waits for the answer.
    if (const WorkFailed* failed = outcome.as<WorkFailed>()) {
        modalWindows().message(ModalWindows::MessageKind::Error, tr("Error"),
                               tr("A database error has occurred. Technical error message: ") +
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
    connect(ui->Button6, &QPushButton::clicked, this, &MainWindow::cancelServerWork);
    connect(ui->ServerPageCancel, &QPushButton::clicked, this, &MainWindow::cancelServerWork);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &MainWindow::goToServerPage);
    connect(ui->ldb, &QListWidget::itemSelectionChanged, this,
            [this] { reportFailures([this] { readLastBackupOfSelection(); }); });
    // Said from the session's worker: queued to this thread.
    connect(&session_, &ServerSession::verificationStarted, this, &MainWindow::showVerificationRunning);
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
        if (historyGivesWay([this, reportOverPaintedPage] { refreshDatabaseList(reportOverPaintedPage); }))
            return;
        if (session_.listDatabases())
            listingForShownPage_ = reportOverPaintedPage;
    });
}

void MainWindow::showDatabaseList(const ServerWorkOutcome& outcome)
{
    if (outcome.connectionOpened) {
        ui->ldb->clear();
        setLastBackupLine(QString(), QString());
    }
    if (const DatabasesListed* listed = outcome.as<DatabasesListed>()) {
        QStringList names;
        for (const std::string& name : listed->names)
            names << QString::fromStdString(name);
        ui->ldb->addItems(names);
        return;
    }
    if (outcome.cancelled()) {
        if (!outcome.closing)
            modalWindows().message(ModalWindows::MessageKind::Information, tr("Connessione annullata"),
                                   tr("La connessione al server è stata annullata."));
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
        if (session_.busy() && session_.running()->kind != ServerWorkKind::History)
            return;
        ModalWindows& windows = modalWindows();
        const QList<QListWidgetItem*> selected = ui->ldb->selectedItems();
        if (selected.isEmpty()) {
            windows.message(ModalWindows::MessageKind::Error, tr("Errore"),
                            tr("Non hai specificato nessun database per il quale fare il backup."));
            return;
        }
        const QString database = selected.first()->text();
        if (!backupFileDialog_.execute(windows))
            return;
        // Its notice shows as it starts (serverWorkStarted). Refused, with
        // nothing to show, only when other work began while the dialog was
        // open.
        const std::string path = exactUtf8(backupFileDialog_.fileName());
        const BackupOptions options = chosenBackupOptions();
        if (historyGivesWay([this, database = exactUtf8(database), path, options] {
                (void)session_.backUp(database, path, options);
            }))
            return;
        (void)session_.backUp(exactUtf8(database), path, chosenBackupOptions());
    });
}

BackupOptions MainWindow::chosenBackupOptions() const
{
    return {.verify = ui->verifyCheckBox->isChecked(),
            .copyOnly = ui->copyOnlyCheckBox->isChecked(),
            .compress = ui->compressCheckBox->isChecked()};
}

void MainWindow::showVerificationRunning()
{
    if (session_.busy() && session_.running()->kind == ServerWorkKind::Backup)
        showFitted(ui->Label10, tr("Verifica in corso…"));
}

// The line under the backup button tells when the selected database was
// last backed up in full, as the server recorded it. It is read whenever the
// selection changes and nothing else runs; a selection changed while it was
// being read is read once that has ended.
void MainWindow::readLastBackupOfSelection()
{
    setLastBackupLine(QString(), QString());
    const QList<QListWidgetItem*> selected = ui->ldb->selectedItems();
    if (selected.isEmpty() || session_.busy() || afterHistory_)
        return;
    (void)session_.readLastBackup(exactUtf8(selected.first()->text()));
}

void MainWindow::showLastBackup(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    if (afterHistory_) {
        std::exchange(afterHistory_, nullptr)();
        return;
    }
    // Something that is no answer from the server is reported; the server's
    // refusals and a lost connection leave the line empty: the history is
    // a courtesy, and the next work says what is wrong with the connection.
    if (outcome.as<WorkBroke>())
        reportUnanswered(outcome);
    const QList<QListWidgetItem*> selected = ui->ldb->selectedItems();
    if (selected.isEmpty())
        return;
    if (exactUtf8(selected.first()->text()) != work.database) {
        readLastBackupOfSelection();
        return;
    }
    const LastBackupRead* read = outcome.as<LastBackupRead>();
    if (read == nullptr || !read->last)
        return;
    const QDateTime finished =
        QDateTime::fromString(QString::fromStdString(read->last->finished), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString when = finished.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    setLastBackupLine(tr("Ultimo backup completo: %1 — %2").arg(when), QString::fromStdString(read->last->file));
}

// While the history is read nothing is disabled: work the user asks for
// meanwhile makes it give way and starts once it has (true), rather than be
// refused. False when no history is being read.
bool MainWindow::historyGivesWay(std::function<void()> work)
{
    if (!session_.busy() || session_.running()->kind != ServerWorkKind::History)
        return false;
    afterHistory_ = std::move(work);
    session_.requestCancel();
    return true;
}

// Labels take the size of their text. A file too long for the page keeps
// its start and its name, the whole line in the tooltip. Without a line the
// label is hidden: an empty label would stand nameless in the
// accessibility tree.
void MainWindow::setLastBackupLine(const QString& line, const QString& file)
{
    QLabel* label = ui->lastBackupLabel;
    label->setVisible(!line.isEmpty());
    if (line.isEmpty()) {
        label->clear();
        label->setToolTip(QString());
        return;
    }
    const QFontMetrics metrics = label->fontMetrics();
    const int room = ui->TabSheet2->width() - label->x() - 12 - metrics.horizontalAdvance(line.arg(QString()));
    const QString shown = line.arg(metrics.elidedText(file, Qt::ElideMiddle, std::max(room, 0)));
    const QString whole = line.arg(file);
    label->setText(shown);
    label->setToolTip(shown == whole ? QString() : whole);
    label->adjustSize();
}

void MainWindow::answerBackup(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    const QString database = QString::fromStdString(work.database);
    if (outcome.as<BackupFinished>()) {
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Backup completato"),
                               tr("Il backup di %1 è stato completato.").arg(database));
        // The backup just made is now the latest on record.
        readLastBackupOfSelection();
        return;
    }
    if (outcome.cancelled()) {
        if (!outcome.closing)
            modalWindows().message(ModalWindows::MessageKind::Information, tr("Backup annullato"),
                                   tr("Il backup di %1 è stato annullato.").arg(database));
        return;
    }
    // The report says first which backup failed, and where to. A name or
    // path refused before anything went out is reported alone: the line
    // would show the very text refused for not being what it shows.
    const WorkFailed* failed = outcome.as<WorkFailed>();
    if (failed && failed->error.kind() != ErrorKind::InvalidValue) {
        ErrorReportingApplication::instance()->reportFailure(
            tr("Il backup di %1 in %2 non è riuscito.").arg(database, QString::fromStdString(work.path)),
            failed->error);
        return;
    }
    reportUnanswered(outcome);
}

// Once a second the bar shows the percent the server reported last and how
// long the backup has taken so far, both in one paint. The server's reports
// (every few seconds on a real server, twice a second from the test server)
// wait for that tick rather than wake the window each.
void MainWindow::showElapsedTime()
{
    if (!runningWork_ || !noticePage_)
        return;
    QProgressBar* bar = noticeOn(noticePage_).bar;
    // Only a backup reports how far it has gone.
    const bool backup = runningWork_->kind == ServerWorkKind::Backup;
    const QString format = (backup ? QStringLiteral("%p%  ") : QString()) + elapsedText(workClock_.elapsed());
    const int percent = backup && session_.busy() ? session_.reportedPercent() : 0;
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
