#include "ui/DatabasesPage.h"

#include "connections/SavedConnection.h"
#include "server/ServerDatabases.h"
#include "ui/BackupKindWords.h"
#include "ui/BusyControls.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ExactUtf8.h"
#include "ui/ModalWindows.h"
#include "ui/PageLayout.h"
#include "ui/ReportFailures.h"
#include "ui/RestoreDialog.h"
#include "ui/SchedulePlaces.h"
#include "ui/SchedulesDialog.h"
#include "ui/ServerWorkReport.h"
#include "ui/ShownText.h"
#include "ui_DatabasesPage.h"

#include <QDateTime>
#include <QListWidget>
#include <QRadioButton>
#include <QShowEvent>
#include <QStringList>

#include <algorithm>

namespace quorvane {

namespace {

// A time of the server's history as the page shows it: "14/12/2026 02:00".
QString shownTime(const std::string& finished)
{
    return QDateTime::fromString(QString::fromStdString(finished), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The parts one after another, two blanks apart, on as few lines as
// `width` allows: a part that would run past it starts a line of its own.
QString linesOf(const QStringList& parts, const QFontMetrics& metrics, int width)
{
    QString text;
    QString line;
    for (const QString& part : parts) {
        const QString longer = line.isEmpty() ? part : line + QStringLiteral("  ") + part;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            text += line + QLatin1Char('\n');
            line = part;
        } else {
            line = longer;
        }
    }
    return text + line;
}

// Where `row`'s server is reached, as the library is handed it: a port or an
// instance the host names, or the port that follows it, is part of the
// address; otherwise the library's default port applies, and is named.
QString serverAddressText(const SavedConnection& row)
{
    const std::string address = ServerLogin{.host = row.host, .port = row.port}.address();
    if (address.find_first_of(":\\") != std::string::npos)
        return shownText(address);
    return DatabasesPage::tr("%1, porta predefinita").arg(shownText(address));
}

// A file name made from a database's name: what no file name can hold on
// either system the server may run on (\ / : * ? " < > |, controls, and
// characters that show as nothing) becomes "_".
QString fileNameFor(const std::string& database)
{
    QString name = QString::fromStdString(database);
    for (QChar& c : name) {
        const QChar::Category kind = c.category();
        if (QStringView(u"\\/:*?\"<>|").contains(c) || kind == QChar::Other_Control || kind == QChar::Other_Format ||
            kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace

DatabasesPage::DatabasesPage(ServerSession& session, QWidget* parent)
    : QWidget(parent), ui(new Ui::DatabasesPage()), session_(session),
      backupFileDialog_(tr("Backup database"), backupFileType(BackupKind::Full).filter,
                        backupFileType(BackupKind::Full).defaultSuffix)
{
    // The tab bears the page's title, and the page its name, from the start;
    // the controls are made the first time it is shown (see build).
    setObjectName(QStringLiteral("TabSheet2"));
    setWindowTitle(tr("Databases"));
    showServerOf(nullptr);
}

// The window opens on the Server page: a start pays for the Databases page's
// forty controls only once the user comes to them. Made while the page is
// being shown, after Qt has shown the children it had, so they are shown
// here (all but those the design hides).
void DatabasesPage::build()
{
    if (built_)
        return;
    built_ = true;
    // setupUi gives the page its designed size; the tabs have sized it since.
    const QSize tabSize = size();
    ui->setupUi(this);
    resize(tabSize);
    ui->logBackupDueLabel->setText(tr("Nessun backup del log nelle ultime %1 ore").arg(kLogBackupDueHours));
    ui->logBackupDueLabel->setToolTip(
        tr("Finché non se ne fa il backup, il log cresce, e il database si può ripristinare solo fino al suo "
           "ultimo backup completo o differenziale."));
    layOutPage(this, ui->BitBtn2);
    showFitted(ui->ServerLabel, serverLine_);
    ui->DatabasesPageWorkNotice->bind(session_);
    // The list is the backup's own while it runs: its highlighted row is
    // always the database being backed up. The kind and the options are
    // read as the backup starts: changing them meanwhile would change
    // nothing.
    new BusyControls(session_, this,
                     {ui->ldb, ui->Button1, ui->Button5, ui->BackupKind, ui->verifyCheckBox, ui->copyOnlyCheckBox,
                      ui->compressCheckBox, ui->testRestoreCheckBox, ui->restoreButton, ui->BitBtn2});
    // Once the controls are enabled again, what the kind allows holds again.
    waitingForWork_ = session_.busy();
    connect(&session_, &ServerSession::busyChanged, this, [this](bool busy) {
        waitingForWork_ = busy;
        if (!busy)
            reportFailures([this] { followKindChoice(); });
    });
    for (QRadioButton* kind : {ui->fullKindButton, ui->differentialKindButton, ui->logKindButton})
        connect(kind, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                reportFailures([this] { followKindChoice(); });
        });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { refreshDatabaseList(); });
    connect(ui->Button5, &QPushButton::clicked, this, &DatabasesPage::backupSelectedDatabase);
    connect(ui->restoreButton, &QPushButton::clicked, this, &DatabasesPage::restoreSelectedDatabase);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &DatabasesPage::previousPageAsked);
    connect(ui->scheduleButton, &QPushButton::clicked, this, [this] { reportFailures([this] { openSchedules(); }); });
    connect(ui->ldb, &QListWidget::itemSelectionChanged, this,
            [this] { reportFailures([this] { readLastBackupOfSelection(); }); });
    connect(&session_, &ServerSession::workEnded, this, &DatabasesPage::workEnded);
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->testAttribute(Qt::WA_WState_ExplicitShowHide))
            control->show();
}

DatabasesPage::~DatabasesPage() { delete ui; }

void DatabasesPage::showServerOf(const SavedConnection* row)
{
    description_ = row ? std::optional<std::string>(row->descr) : std::nullopt;
    serverLine_ = row ? tr("Server: %1 (%2)").arg(shownText(row->descr), serverAddressText(*row))
                      : tr("Server: nessuna connessione");
    if (built_)
        showFitted(ui->ServerLabel, serverLine_);
}

void DatabasesPage::showEvent(QShowEvent* event)
{
    build();
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reportFailures([this] { shown(); });
}

void DatabasesPage::shown()
{
    emit showing();
    refreshDatabaseList(true);
}

// A failed open of the server the list came from leaves the list and its
// selection as they were, as does a login to it given up with "Annulla"; of
// another server, it empties the list, which is not that server's. A failed
// listing leaves it empty.
void DatabasesPage::refreshDatabaseList(bool reportOverPaintedPage)
{
    reportFailures([&] {
        if (session_.listDatabases())
            listingForShownPage_ = reportOverPaintedPage;
    });
}

// What the page's own handler cannot answer goes to the default error
// report; the page then goes on as after any work.
void DatabasesPage::workEnded(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    reportFailures([&] {
        switch (work.kind) {
        case ServerWorkKind::Listing:
            showDatabaseList(work, outcome);
            break;
        case ServerWorkKind::Backup:
            answerBackup(work, outcome);
            break;
        case ServerWorkKind::History:
            showLastBackup(work, outcome);
            break;
        case ServerWorkKind::Restore:
            answerRestore(work, outcome);
            break;
        default:
            break; // another page's
        }
    });
}

void DatabasesPage::showDatabaseList(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    if (outcome.connectionOpened || work.server != listServer_) {
        ui->ldb->clear();
        showHistory({});
    }
    if (const DatabasesListed* listed = outcome.as<DatabasesListed>()) {
        // Each item shows its name as the window shows names, and keeps it
        // as the server gave it, for the backup.
        for (const std::string& name : listed->names) {
            auto* item = new QListWidgetItem(shownText(name), ui->ldb);
            item->setData(Qt::UserRole, QByteArray::fromStdString(name));
        }
        listServer_ = work.server;
        return;
    }
    if (outcome.cancelled()) {
        answerCancelledListing(outcome);
        return;
    }
    // The page the user asked for is on the screen, whole, before its
    // report covers it.
    if (listingForShownPage_ && isVisible())
        repaint();
    reportUnanswered(outcome);
}

// The login was done when it was given up: what was cancelled is the
// reading of the list.
void DatabasesPage::answerCancelledListing(const ServerWorkOutcome& outcome)
{
    if (outcome.closing)
        return;
    if (outcome.connectionOpened)
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Lettura annullata"),
                               tr("La lettura dei database del server è stata annullata."));
    else
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Connessione annullata"),
                               tr("La connessione al server è stata annullata."));
}

void DatabasesPage::backupSelectedDatabase()
{
    reportFailures([this] {
        const std::optional<std::string> database =
            databaseForWork(tr("Non hai specificato nessun database per il quale fare il backup."));
        if (!database || !chooseBackupFile(*database))
            return;
        // Its notice shows as it starts. Refused, with nothing to show, only
        // when other work began while the dialog was open.
        (void)session_.backUp(*database, exactUtf8(backupFileDialog_.fileName()), chosenBackupOptions(), chosenKind());
    });
}

BackupKind DatabasesPage::chosenKind() const
{
    if (ui->differentialKindButton->isChecked())
        return BackupKind::Differential;
    return ui->logKindButton->isChecked() ? BackupKind::Log : BackupKind::Full;
}

// Offering the last file for another database would have that database's
// backup overwrite it (WITH FORMAT) at a stray Enter.
bool DatabasesPage::chooseBackupFile(const std::string& database)
{
    ModalWindows& windows = modalWindows();
    const bool chosen =
        database == lastBackedUp_
            ? backupFileDialog_.execute(windows)
            : backupFileDialog_.execute(windows, backupFileDialog_.nameInLastFolder(fileNameFor(database)));
    if (chosen)
        lastBackedUp_ = database;
    return chosen;
}

BackupOptions DatabasesPage::chosenBackupOptions() const
{
    return {.verify = ui->verifyCheckBox->isChecked(),
            .copyOnly = ui->copyOnlyCheckBox->isChecked() && chosenKind() != BackupKind::Differential,
            .compress = ui->compressCheckBox->isChecked(),
            .testRestore = ui->testRestoreCheckBox->isChecked()};
}

// "Solo copia" keeps its tick while it does not apply: back on a full or
// log backup, it applies again as the user left it.
void DatabasesPage::followKindChoice()
{
    const BackupKind kind = chosenKind();
    ui->copyOnlyCheckBox->setEnabled(kind != BackupKind::Differential && !waitingForWork_);
    const BackupFileType files = backupFileType(kind);
    backupFileDialog_.offerFiles(files.filter, files.defaultSuffix);
}

void DatabasesPage::answerBackup(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    const QString database = shownText(work.database);
    const QString backup = backupOf(work.backupKind, database);
    const BackupFinished* finished = outcome.as<BackupFinished>();
    if (finished && finished->verificationStopped) {
        answerStoppedVerification(work, outcome);
        return;
    }
    if (finished) {
        QString text = tr("Il %1 è stato completato.").arg(backup);
        if (work.options.testRestore)
            text += QLatin1Char(' ') +
                    tr("La prova del ripristino è riuscita: DBCC CHECKDB non ha trovato errori nella copia.");
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Backup completato"), text);
        // The backup just made is now the latest on record.
        readLastBackupOfSelection();
        return;
    }
    if (outcome.cancelled()) {
        if (!outcome.closing)
            modalWindows().message(ModalWindows::MessageKind::Information, tr("Backup annullato"),
                                   tr("Il %1 è stato annullato.").arg(backup));
        return;
    }
    // The report says first which backup failed, and where to. A name or
    // path refused before anything went out is reported alone: the line
    // would show the very text refused for not being what it shows.
    const WorkFailed* failed = outcome.as<WorkFailed>();
    // A backup whose test restore failed was written: its own words say so.
    const bool written = failed && (failed->error.kind() == ErrorKind::TestRestoreFailed ||
                                    failed->error.kind() == ErrorKind::CheckFailed);
    if (failed && failed->error.kind() != ErrorKind::InvalidValue && !written) {
        reportUnanswered(outcome, tr("Il %1 in %2 non è riuscito.").arg(backup, shownText(work.path)));
        return;
    }
    reportUnanswered(outcome);
}

// The selected database, for work the session would take now; with none
// selected, the user is told `noneSelected`.
std::optional<std::string> DatabasesPage::databaseForWork(const QString& noneSelected) const
{
    if (!session_.takesWork())
        return std::nullopt;
    std::optional<std::string> database = selectedDatabase();
    if (!database)
        modalWindows().message(ModalWindows::MessageKind::Error, tr("Errore"), noneSelected);
    return database;
}

// The dialog asks what to restore and where; the restore then runs as a
// backup does, its notice and "Annulla" on the page.
void DatabasesPage::restoreSelectedDatabase()
{
    reportFailures([this] {
        const std::optional<std::string> database =
            databaseForWork(tr("Non hai specificato nessun database da ripristinare."));
        if (!database)
            return;
        RestoreDialog dialog(session_, *database, this);
        if (!modalWindows().runDialog(dialog))
            return;
        (void)session_.restore(dialog.job());
    });
}

// Whatever the end, the list is the server's again: a restore under a new
// name adds a database, one stopped half-way may have left one restoring.
void DatabasesPage::answerRestore(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    const QString database = shownText(work.database);
    const QString left =
        outcome.leftRestoring
            ? tr("Il database %1 è rimasto nello stato RESTORING: ripristinalo di nuovo, oppure riportalo in linea "
                 "così com'è con RESTORE DATABASE [%1] WITH RECOVERY.")
                  .arg(database)
            : QString();
    if (const RestoreFinished* finished = outcome.as<RestoreFinished>()) {
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Ripristino completato"),
                               finished->replaced
                                   ? tr("Il database %1 è stato sostituito con il backup ripristinato.").arg(database)
                                   : tr("Il database %1 è stato ripristinato.").arg(database));
    } else if (outcome.cancelled()) {
        if (outcome.closing)
            return;
        QString text = tr("Il ripristino di %1 è stato annullato.").arg(database);
        if (!left.isEmpty())
            text += QLatin1Char(' ') + left;
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Ripristino annullato"), text);
    } else if (const WorkFailed* failed = outcome.as<WorkFailed>()) {
        QString text = serverFailureText(failed->error.failure());
        if (!left.isEmpty())
            text += QStringLiteral("\r\n\r\n") + left;
        ErrorReportingApplication::instance()->reportMessage(text,
                                                             tr("Il ripristino di %1 non è riuscito.").arg(database));
    } else {
        reportUnanswered(outcome);
    }
    refreshDatabaseList();
}

// The file is on the server's disk: the backup is reported as done, and the
// read-back as not.
void DatabasesPage::answerStoppedVerification(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    if (!outcome.closing)
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Verifica annullata"),
                               tr("Il backup di %1 è stato completato, ma la sua verifica è stata annullata: il "
                                  "file non è stato verificato.")
                                   .arg(shownText(work.database)));
    readLastBackupOfSelection();
}

// The line under the backup button tells when the selected database was
// last backed up in full, as the server recorded it; the lines under the
// notice its other backups and its recovery model. They are read whenever
// the selection changes and nothing else runs; a selection changed while
// they were being read is read once that has ended.
void DatabasesPage::readLastBackupOfSelection()
{
    showHistory({});
    if (const std::optional<std::string> database = selectedDatabase())
        (void)session_.readLastBackup(*database);
}

void DatabasesPage::showLastBackup(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    // Something that is no answer from the server is reported; the server's
    // refusals and a lost connection leave the line empty: the history is
    // a courtesy, and the next work says what is wrong with the connection.
    if (outcome.as<WorkBroke>())
        reportUnanswered(outcome);
    // A read given way to other work says nothing: that work is answered.
    if (outcome.cancelled())
        return;
    const std::optional<std::string> database = selectedDatabase();
    if (!database)
        return;
    if (*database != work.database) {
        readLastBackupOfSelection();
        return;
    }
    if (const LastBackupRead* read = outcome.as<LastBackupRead>())
        showHistory(read->history);
}

// A database backed up in full only is told of in one line, as it always
// was; one with differential or log backups in the line of every kind,
// under the notice, where it has the room of two.
void DatabasesPage::showHistory(const BackupHistory& history)
{
    const bool otherKinds = history.differential || history.log;
    if (history.full && !otherKinds)
        setLastBackupLine(tr("Ultimo backup completo: %1 — %2").arg(shownTime(history.full->finished)),
                          shownText(history.full->file));
    else
        setLastBackupLine(QString(), QString());
    setHistoryLine(history);
    setRecoveryModel(history.recoveryModel);
    ui->logBackupDueLabel->setVisible(history.logBackupDue());
}

void DatabasesPage::setHistoryLine(const BackupHistory& history)
{
    QLabel* label = ui->backupHistoryLabel;
    label->setVisible(history.differential || history.log);
    if (label->isHidden()) {
        label->clear();
        label->setToolTip(QString());
        return;
    }
    const auto when = [](const std::optional<LastBackup>& last) {
        return last ? shownTime(last->finished) : tr("nessuno");
    };
    const QStringList parts{tr("Ultimo completo: %1").arg(when(history.full)),
                            tr("differenziale: %1").arg(when(history.differential)),
                            tr("log: %1").arg(when(history.log))};
    label->setText(linesOf(parts, label->fontMetrics(), width() - label->x() - 12));
    // The files, where the line has no room for them.
    QStringList files;
    const auto addFile = [&files](const QString& kind, const std::optional<LastBackup>& last) {
        if (last)
            files << kind.arg(shownText(last->file));
    };
    addFile(tr("Completo: %1"), history.full);
    addFile(tr("Differenziale: %1"), history.differential);
    addFile(tr("Log: %1"), history.log);
    label->setToolTip(files.join(QLatin1Char('\n')));
    label->adjustSize();
}

// A log backup of a database in SIMPLE cannot be taken: its choice is
// disabled, and given up when it was made.
void DatabasesPage::setRecoveryModel(const std::string& recoveryModel)
{
    QLabel* label = ui->recoveryModelLabel;
    label->setVisible(!recoveryModel.empty());
    label->setText(recoveryModel.empty() ? QString() : tr("Modello di recupero: %1").arg(shownText(recoveryModel)));
    label->adjustSize();
    const bool logKept = keepsLogForBackups(recoveryModel);
    ui->logKindButton->setEnabled(logKept);
    ui->logKindButton->setToolTip(
        logKept ? QString() : tr("Nel modello di recupero %1 il log non ha backup.").arg(shownText(recoveryModel)));
    if (!logKept && ui->logKindButton->isChecked())
        ui->fullKindButton->setChecked(true);
}

// Labels take the size of their text. A file too long for the page keeps
// its start and its name, the whole line in the tooltip. Without a line the
// label is hidden: an empty label would stand nameless in the
// accessibility tree.
void DatabasesPage::setLastBackupLine(const QString& line, const QString& file)
{
    QLabel* label = ui->lastBackupLabel;
    label->setVisible(!line.isEmpty());
    if (line.isEmpty()) {
        label->clear();
        label->setToolTip(QString());
        return;
    }
    const QFontMetrics metrics = label->fontMetrics();
    const int room = width() - label->x() - 12 - metrics.horizontalAdvance(line.arg(QString()));
    const QString shown = line.arg(metrics.elidedText(file, Qt::ElideMiddle, std::max(room, 0)));
    const QString whole = line.arg(file);
    label->setText(shown);
    label->setToolTip(shown == whole ? QString() : whole);
    label->adjustSize();
}

// The schedules open over the page, which goes on working beneath them.
void DatabasesPage::openSchedules()
{
    if (!schedulePlaces_ || !schedulePlaces_->store) {
        modalWindows().message(ModalWindows::MessageKind::Error, tr("Pianificazioni"),
                               tr("Le pianificazioni non sono disponibili: la cartella home di questo utente non è "
                                  "nota."));
        return;
    }
    if (!description_) {
        modalWindows().message(ModalWindows::MessageKind::Error, tr("Pianificazioni"),
                               tr("Non c'è nessuna connessione salvata per cui pianificare un backup."));
        return;
    }
    auto* dialog = new SchedulesDialog(*schedulePlaces_, *description_, selectedDatabase(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

std::optional<std::string> DatabasesPage::selectedDatabase() const
{
    const QList<QListWidgetItem*> selected = ui->ldb->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first()->data(Qt::UserRole).toByteArray().toStdString();
}

} // namespace quorvane
