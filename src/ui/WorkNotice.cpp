#include "ui/WorkNotice.h"

#include "ui/BackupKindWords.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ModalWindows.h"
#include "ui/PageLayout.h"
#include "ui/ReportFailures.h"
#include "ui/ShownText.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <stdexcept>

namespace quorvane {

namespace {

// How long a listing or a login runs before "Annulla" is offered for it.
constexpr std::chrono::milliseconds kCancelOfferDelay(400);

QString elapsedText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

template <typename Part>
Part* partOf(QWidget* notice)
{
    Part* part = notice->findChild<Part*>(QString(), Qt::FindDirectChildrenOnly);
    if (!part)
        throw std::logic_error("a work notice without its " + std::string(Part::staticMetaObject.className()));
    return part;
}

} // namespace

WorkNotice::WorkNotice(QWidget* parent) : QWidget(parent)
{
    offerDelay_.setSingleShot(true);
    offerDelay_.setInterval(kCancelOfferDelay);
    connect(&offerDelay_, &QTimer::timeout, this, &WorkNotice::showWork);
    elapsedTicker_.setInterval(1000);
    // A coarse timer may tick early, and the clock would then show the second
    // just gone for one more second.
    elapsedTicker_.setTimerType(Qt::PreciseTimer);
    connect(&elapsedTicker_, &QTimer::timeout, this, &WorkNotice::showElapsedTime);
}

void WorkNotice::bind(ServerSession& session)
{
    session_ = &session;
    text_ = partOf<QLabel>(this);
    bar_ = partOf<QProgressBar>(this);
    cancel_ = partOf<QPushButton>(this);
    connect(&session, &ServerSession::workStarted, this, &WorkNotice::workStarted);
    // Hidden before the work's outcome is answered.
    connect(&session, &ServerSession::busyChanged, this, [this](bool busy) {
        if (!busy)
            hideWork();
    });
    // Said from the session's worker: queued to this thread.
    connect(&session, &ServerSession::listingStarted, this, &WorkNotice::showListing);
    connect(&session, &ServerSession::verificationStarted, this, &WorkNotice::showVerification);
    connect(&session, &ServerSession::testRestoreStarted, this,
            [this] { showStage(ServerWorkKind::Backup, testRestoring_); });
    connect(&session, &ServerSession::checkStarted, this, [this] { showStage(ServerWorkKind::Backup, checking_); });
    connect(&session, &ServerSession::restoreStepStarted, this, &WorkNotice::showRestoreStep);
    connect(cancel_, &QPushButton::clicked, this, &WorkNotice::cancelWork);
}

void WorkNotice::workStarted(const ServerWork& work)
{
    // Reading the history takes a moment and stays out of sight; the
    // restore dialog says it reads the backups.
    if (work.kind == ServerWorkKind::History || work.kind == ServerWorkKind::BackupSets)
        return;
    work_ = work;
    listing_ = false;
    verifying_ = false;
    testRestoring_ = false;
    checking_ = false;
    restoreStep_ = 0;
    restoreSteps_ = 0;
    clock_.start();
    if (!reportsProgress(work.kind)) {
        offerDelay_.start();
        return;
    }
    showWork();
    // The notice is on the screen before the statement goes out.
    if (text_->isVisible())
        parentWidget()->repaint();
}

// Shown on the page that shows: the pages cannot be changed while the work
// runs.
void WorkNotice::showWork()
{
    if (!work_ || !session_->busy() || !isVisible())
        return;
    showFitted(text_, workText(*work_));
    text_->show();
    bar_->show();
    cancel_->setEnabled(true);
    cancel_->show();
    showElapsedTime();
    elapsedTicker_.start();
}

void WorkNotice::hideWork()
{
    offerDelay_.stop();
    elapsedTicker_.stop();
    work_.reset();
    text_->hide();
    bar_->hide();
    cancel_->hide();
}

QString WorkNotice::workText(const ServerWork& work) const
{
    const QString server = shownText(work.server);
    switch (work.kind) {
    case ServerWorkKind::Closing:
        return tr("Chiusura della connessione a %1 in corso…").arg(server);
    case ServerWorkKind::LogIn:
        return tr("Connessione a %1 in corso…").arg(server);
    case ServerWorkKind::Listing:
        // A listing logs in first unless the connection is open, and says
        // when it has.
        if (!listing_)
            return tr("Connessione a %1 in corso…").arg(server);
        return tr("Lettura dei database di %1 in corso…").arg(server);
    case ServerWorkKind::Backup: {
        if (checking_)
            return tr("Controllo di %1 (DBCC CHECKDB) in corso…").arg(shownText(work.database));
        if (testRestoring_)
            return tr("Prova del ripristino di %1 in corso…").arg(shownText(work.database));
        if (verifying_)
            return tr("Verifica in corso…");
        QString backup = backupOf(work.backupKind, shownText(work.database));
        backup[0] = backup[0].toUpper();
        return tr("%1 in %2 in corso…").arg(backup, shownText(work.path));
    }
    case ServerWorkKind::Restore:
        // A chain restores one backup after another: the notice says which.
        if (restoreSteps_ >= 2)
            return tr("Ripristino di %1 in corso: passo %2 di %3…")
                .arg(shownText(work.database))
                .arg(restoreStep_)
                .arg(restoreSteps_);
        if (work.restore.from == RestoreSource::History)
            return tr("Ripristino di %1 dai backup di %2 in corso…")
                .arg(shownText(work.database), shownText(work.path));
        return tr("Ripristino di %1 da %2 in corso…").arg(shownText(work.database), shownText(work.path));
    case ServerWorkKind::History:
    case ServerWorkKind::BackupSets:
        // Never shown: reading the history shows no notice.
        break;
    }
    return {};
}

bool WorkNotice::reportsProgress(ServerWorkKind kind)
{
    return kind == ServerWorkKind::Backup || kind == ServerWorkKind::Restore;
}

void WorkNotice::showListing() { showStage(ServerWorkKind::Listing, listing_); }

void WorkNotice::showVerification() { showStage(ServerWorkKind::Backup, verifying_); }

// A stage of the running work of `kind`: the read-back, the test restore,
// the check.
void WorkNotice::showStage(ServerWorkKind kind, bool& reached)
{
    if (!work_ || work_->kind != kind)
        return;
    reached = true;
    if (text_->isVisible())
        showFitted(text_, workText(*work_));
}

// A chain restores one backup after another: the notice says which.
void WorkNotice::showRestoreStep(int step, int steps)
{
    restoreStep_ = step;
    restoreSteps_ = steps;
    bool stepping = false;
    showStage(ServerWorkKind::Restore, stepping);
}

// Once a second the bar shows the percent the server reported last and how
// long the backup has taken so far, both in one paint. The server's reports
// (every few seconds on a real server, twice a second from the test server)
// wait for that tick rather than wake the window each.
void WorkNotice::showElapsedTime()
{
    if (!work_)
        return;
    // Only a backup and a restore report how far they have gone.
    const bool backup = reportsProgress(work_->kind);
    const QString format = (backup ? QStringLiteral("%p%  ") : QString()) + elapsedText(clock_.elapsed());
    const int percent = backup && session_->busy() ? session_->reportedPercent() : 0;
    if (format == bar_->format() && percent == bar_->value())
        return;
    bar_->setUpdatesEnabled(false);
    bar_->setFormat(format);
    bar_->setValue(percent);
    bar_->setUpdatesEnabled(true);
}

void WorkNotice::cancelWork()
{
    reportFailures([this] {
        if (!work_)
            return;
        if (work_->kind == ServerWorkKind::Backup && !confirmStop())
            return;
        // A restore stopped half-way leaves the database unusable.
        if (work_->kind == ServerWorkKind::Restore &&
            !modalWindows().confirm(
                tr("Annullare il ripristino di %1? Il database potrebbe restare nello stato RESTORING.")
                    .arg(shownText(work_->database))))
            return;
        // The backup may have ended while the question was open: there is
        // nothing left to stop then.
        if (!work_)
            return;
        session_->requestCancel();
        // The notice stays until the outcome: a login or a listing first
        // waits a few seconds for an answer already on its way, and the
        // server takes a moment to stop a backup. The button has done its
        // part meanwhile.
        cancel_->setEnabled(false);
    });
}

// The backup is written once the read-back runs: the question is then about
// the read-back alone.
bool WorkNotice::confirmStop() const
{
    const QString database = shownText(work_->database);
    ModalWindows& windows = modalWindows();
    return verifying_ ? windows.confirmStopVerification(database) : windows.confirmStopBackup(database);
}

} // namespace quorvane
