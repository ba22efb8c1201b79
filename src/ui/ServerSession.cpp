#include "ui/ServerSession.h"

#include "jobs/JobObserver.h"
#include "jobs/JobRunner.h"

#include <exception>
#include <utility>

namespace quorvane {
namespace {

// What the session hears of a job on its worker: the server's progress,
// kept for the window to read when it next shows it; the read-back, said as
// it starts; and what the window is handed once the job has ended.
class SessionObserver : public JobObserver {
public:
    // What the session says as each stage of a job begins, on the worker.
    struct Stages {
        std::function<void()> verifying;
        std::function<void()> testRestoring;
        std::function<void()> checking;
        std::function<void(int step, int steps)> restoring;
    };

    SessionObserver(std::atomic<int>& percent, Stages stages = {}) : percent_(percent), stages_(std::move(stages)) {}

    bool wantsProgress() const override { return true; }
    void progress(int percent) override { percent_.store(percent, std::memory_order_relaxed); }
    void verifying() override
    {
        verifying_ = true;
        tell(stages_.verifying);
    }
    void testRestoreStarted(const std::string&, const std::string&) override
    {
        percent_.store(0, std::memory_order_relaxed);
        tell(stages_.testRestoring);
    }
    void checkStarted(const std::string&) override { tell(stages_.checking); }
    void restoreStarted(const std::string&, const std::string&, int step, int steps) override
    {
        percent_.store(0, std::memory_order_relaxed);
        if (stages_.restoring)
            stages_.restoring(step, steps);
    }
    void stepEnded(const StepOutcome& outcome) override
    {
        connected_ = connected_ || (outcome.step == JobStep::Connect && outcome.succeeded());
        if (!failure_ && !outcome.succeeded())
            failure_ = outcome.failure;
        if (outcome.step == JobStep::Restore) {
            replaced_ = outcome.replaced;
            leftRestoring_ = outcome.leftRestoring;
        }
    }
    void historyRead(const std::string&, const BackupHistory& history) override { history_ = history; }
    void backupSetsRead(const std::string&, const std::vector<BackupSetRecord>& sets) override { sets_ = sets; }

    // Whether the login succeeded (or the connection was open).
    bool connected() const { return connected_; }
    // Throws the job's failure, for the worker to end the work with.
    void rethrowFailure() const
    {
        if (failure_)
            throw *failure_;
    }
    const BackupHistory& history() const { return history_; }
    const std::vector<BackupSetRecord>& sets() const { return sets_; }
    bool replaced() const { return replaced_; }
    bool leftRestoring() const { return leftRestoring_; }
    // The backup was written, and its read-back stopped on request: what
    // was cancelled is only the verification.
    bool verificationStopped() const { return verifying_ && failure_ && failure_->kind() == ErrorKind::Cancelled; }

private:
    static void tell(const std::function<void()>& stage)
    {
        if (stage)
            stage();
    }

    std::atomic<int>& percent_;
    Stages stages_;
    bool verifying_ = false;
    bool connected_ = false;
    std::optional<DatabaseError> failure_;
    BackupHistory history_;
    std::vector<BackupSetRecord> sets_;
    bool replaced_ = false;
    bool leftRestoring_ = false;
};

} // namespace

ServerSession::ServerSession(QObject* parent) : QObject(parent), workContext_(new QObject)
{
    thread_.setObjectName(QStringLiteral("server work"));
    workContext_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, workContext_, &QObject::deleteLater);
    thread_.start();
}

ServerSession::~ServerSession()
{
    abandonWork();
    thread_.quit();
    thread_.wait();
    // The connection, the last member to go, then closes on this thread.
}

// ------------------------------------------------------------- the login

void ServerSession::apply(ServerLogin login)
{
    if (closing_)
        return;
    if (!workerIdle()) {
        queuedLogin_ = std::move(login);
        return;
    }
    // Asked for now, it comes after any asked for during the last work.
    queuedLogin_.reset();
    if (!connected_) {
        server_.apply(std::move(login));
        return;
    }
    // Closing rolls back what is open: that talks to the server.
    begin({ServerWorkKind::Closing, server_.login().address(), {}, {}});
    loginAfterClosing_ = std::move(login);
    closeThenApply([this](StepEnd end) {
        if (!end.set)
            end.setResult(ConnectionClosed{});
        finish(std::move(end));
    });
}

void ServerSession::closeThenApply(Then then)
{
    onWorker([](ServerConnection& server, WorkMonitor&, StepEnd&) { server.disconnect(); },
             [this, then = std::move(then)](StepEnd end) {
                 server_.apply(std::move(*loginAfterClosing_));
                 loginAfterClosing_.reset();
                 then(std::move(end));
             });
}

// ------------------------------------------------------------------ work

bool ServerSession::logIn(ServerLogin login)
{
    if (readingHistory())
        retireHistoryRead();
    if (!mayStart())
        return false;
    std::string server = login.address();
    // Behind an abandoned read the connection is closed on the worker first,
    // whatever that read left of it.
    if (!connected_ && workerIdle()) {
        server_.apply(std::move(login));
        begin({ServerWorkKind::LogIn, std::move(server), {}, {}});
        logInOnWorker();
        return true;
    }
    begin({ServerWorkKind::LogIn, std::move(server), {}, {}});
    loginAfterClosing_ = std::move(login);
    closeThenApply([this](StepEnd end) {
        if (!end.set && monitor_->cancelRequested())
            end.setResult(WorkCancelled{});
        if (end.set)
            finish(std::move(end));
        else
            logInOnWorker();
    });
    return true;
}

void ServerSession::logInOnWorker()
{
    // A failed login leaves the connection closed.
    onWorker(
        [](ServerConnection& server, WorkMonitor& monitor, StepEnd& end) {
            server.connect(monitor);
            end.setResult(LoggedIn{});
        },
        [this](StepEnd end) { finish(std::move(end)); });
}

bool ServerSession::listDatabases()
{
    if (readingHistory())
        retireHistoryRead();
    if (!mayStart())
        return false;
    begin({ServerWorkKind::Listing, server_.login().address(), {}, {}});
    onWorker(
        [this](ServerConnection& server, WorkMonitor& monitor, StepEnd& end) {
            server.connect(monitor);
            end.connectionOpened = true;
            // Emitted on the worker: the window hears it queued.
            emit listingStarted();
            end.setResult(DatabasesListed{server.databaseNames(monitor)});
        },
        [this](StepEnd end) { finish(std::move(end)); });
    return true;
}

bool ServerSession::backUp(std::string database, std::string path, BackupOptions options, BackupKind kind)
{
    if (readingHistory())
        retireHistoryRead();
    if (!mayStart())
        return false;
    begin({ServerWorkKind::Backup, server_.login().address(), database, path, options, kind});
    onWorker(
        [this, database = std::move(database), path = std::move(path), options,
         kind](ServerConnection& server, WorkMonitor& monitor, StepEnd& end) {
            // Emitted on the worker: the window hears it queued, on its own
            // thread.
            SessionObserver seen(percent_, {.verifying = [this] { emit verificationStarted(); },
                                            .testRestoring = [this] { emit testRestoreStarted(); },
                                            .checking = [this] { emit checkStarted(); }});
            // The file the save dialog chose, exactly.
            JobRunner(server, monitor, seen)
                .run(BackupJob{.database = database,
                               .file = path,
                               .naming = FileNaming::AsGiven,
                               .kind = kind,
                               .options = options});
            if (seen.verificationStopped()) {
                end.setResult(BackupFinished{.verificationStopped = true});
                return;
            }
            seen.rethrowFailure();
            end.setResult(BackupFinished{});
        },
        [this](StepEnd end) { finish(std::move(end)); });
    return true;
}

bool ServerSession::readLastBackup(std::string database)
{
    return startRead(ServerWorkKind::History, database, HistoryRead{database});
}

bool ServerSession::readBackupSets(std::string database)
{
    return startRead(ServerWorkKind::BackupSets, database, BackupSetsRead{database});
}

// The reads nobody waits for differ in their job and in what they answer.
bool ServerSession::startRead(ServerWorkKind kind, std::string database, Job read)
{
    if (!mayStart())
        return false;
    begin({kind, server_.login().address(), std::move(database), {}});
    onWorker(
        [this, kind, read = std::move(read)](ServerConnection& server, WorkMonitor& monitor, StepEnd& end) {
            SessionObserver seen(percent_);
            JobRunner(server, monitor, seen).run(read);
            end.connectionOpened = seen.connected();
            seen.rethrowFailure();
            if (kind == ServerWorkKind::History)
                end.setResult(LastBackupRead{seen.history()});
            else
                end.setResult(BackupSetsListed{seen.sets()});
        },
        [this](StepEnd end) { finish(std::move(end)); });
    return true;
}

bool ServerSession::restore(RestoreJob job)
{
    if (readingHistory())
        retireHistoryRead();
    if (!mayStart())
        return false;
    ServerWork work{ServerWorkKind::Restore, server_.login().address(), job.database, job.source};
    work.restore = job;
    begin(std::move(work));
    onWorker(
        [this, job = std::move(job)](ServerConnection& server, WorkMonitor& monitor, StepEnd& end) {
            SessionObserver seen(percent_,
                                 {.restoring = [this](int step, int steps) { emit restoreStepStarted(step, steps); }});
            JobRunner(server, monitor, seen).run(job);
            end.leftRestoring = seen.leftRestoring();
            seen.rethrowFailure();
            end.setResult(RestoreFinished{seen.replaced()});
        },
        [this](StepEnd end) { finish(std::move(end)); });
    return true;
}

bool ServerSession::takesWork() const { return !closing_ && (!busy() || readingHistory()); }

// The reads nobody waits for: the last backup's history, and the backups
// the restore dialog lists.
bool ServerSession::readingHistory() const { return !closing_ && running_ && !waitedFor(running_->kind); }

// Nobody waits for the read's answer, so nothing waits for it to end: its
// outcome is said now, and its step, abandoned, ends on the worker before
// anything queued behind it runs there.
void ServerSession::retireHistoryRead()
{
    monitor_->abandon();
    monitor_.reset();
    ++retiredReads_;
    const ServerWork read = std::move(*running_);
    running_.reset();
    emit workEnded(read, {WorkCancelled{}, false, closing_});
}

void ServerSession::requestCancel()
{
    if (!monitor_)
        return;
    monitor_->requestCancel();
}

void ServerSession::abandonWork()
{
    if (!monitor_)
        return;
    monitor_->abandon();
}

void ServerSession::close()
{
    if (closing_)
        return;
    closing_ = true;
    queuedLogin_.reset();
    if (running_ && running_->kind == ServerWorkKind::History)
        retireHistoryRead();
    if (busy()) {
        abandonWork();
        return;
    }
    closing_ = false;
    emit closed();
}

// ------------------------------------------------------------ the worker

void ServerSession::begin(ServerWork work)
{
    monitor_ = std::make_shared<WorkMonitor>();
    // The job's observer keeps the server's reports (on the worker's thread).
    percent_.store(0, std::memory_order_relaxed);
    running_ = std::move(work);
    if (waitedFor(running_->kind))
        emit busyChanged(true);
    emit workStarted(*running_);
}

void ServerSession::onWorker(Step step, Then then)
{
    QMetaObject::invokeMethod(
        workContext_,
        [this, step = std::move(step), then = std::move(then), monitor = monitor_] {
            StepEnd end;
            try {
                step(server_, *monitor, end);
            } catch (const DatabaseError& e) {
                if (e.kind() == ErrorKind::Cancelled)
                    end.setResult(WorkCancelled{});
                else
                    end.setResult(WorkFailed{e});
            } catch (const std::exception& e) {
                end.setResult(WorkBroke{e.what()});
            } catch (...) {
                end.setResult(WorkBroke{"Unknown failure"});
            }
            QMetaObject::invokeMethod(
                this,
                [this, then, monitor, end = std::move(end)]() mutable {
                    if (monitor == monitor_)
                        then(std::move(end));
                    else
                        retiredReadEnded();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// An abandoned read has let go of the connection; what waited for the
// worker to be free is done now, unless other work runs.
void ServerSession::retiredReadEnded()
{
    --retiredReads_;
    if (!workerIdle())
        return;
    connected_ = server_.connected();
    afterWork();
}

void ServerSession::finish(StepEnd end)
{
    monitor_.reset();
    connected_ = server_.connected();
    const ServerWork work = std::move(*running_);
    running_.reset();
    const ServerWorkOutcome outcome{std::move(end.result), end.connectionOpened, closing_, end.leftRestoring};
    if (waitedFor(work.kind))
        emit busyChanged(false);
    emit workEnded(work, outcome);
    if (!workerIdle())
        return; // A slot started the next piece: what waits, waits for that one.
    afterWork();
}

void ServerSession::afterWork()
{
    if (closing_) {
        closing_ = false;
        emit closed();
        return;
    }
    if (queuedLogin_) {
        ServerLogin login = std::move(*queuedLogin_);
        queuedLogin_.reset();
        apply(std::move(login));
    }
}

} // namespace quorvane
