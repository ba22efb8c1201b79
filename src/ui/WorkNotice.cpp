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
    connect(cancel_, &QPushButton::clicked, this, &WorkNotice::cancelWork);
}

void WorkNotice::workStarted(const ServerWork& work)
{
    // Reading the history takes a moment and stays out of sight.
    if (work.kind == ServerWorkKind::History)
        return;
    work_ = work;
    listing_ = false;
    verifying_ = false;
    clock_.start();
    if (work.kind != ServerWorkKind::Backup) {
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
        if (verifying_)
            return tr("Verifica in corso…");
        QString backup = backupOf(work.backupKind, shownText(work.database));
        backup[0] = backup[0].toUpper();
        return tr("%1 in %2 in corso…").arg(backup, shownText(work.path));
    }
    case ServerWorkKind::History:
        // Never shown: reading the history shows no notice.
        break;
    }
    return {};
}

void WorkNotice::showListing() { showStage(ServerWorkKind::Listing, listing_); }

void WorkNotice::showVerification() { showStage(ServerWorkKind::Backup, verifying_); }

void WorkNotice::showStage(ServerWorkKind kind, bool& reached)
{
    if (!work_ || work_->kind != kind)
        return;
    reached = true;
    if (text_->isVisible())
        showFitted(text_, workText(*work_));
}

// Once a second the bar shows the percent the server reported last and how
// long the backup has taken so far, both in one paint. The server's reports
// (every few seconds on a real server, twice a second from the test server)
// wait for that tick rather than wake the window each.
void WorkNotice::showElapsedTime()
{
    if (!work_)
        return;
    // Only a backup reports how far it has gone.
    const bool backup = work_->kind == ServerWorkKind::Backup;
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
