#include "jobs/JobRunner.h"

#include "jobs/BackupFileName.h"
#include "jobs/BackupRetention.h"
#include "jobs/FileNamesTaken.h"
#include "jobs/JobObserver.h"
#include "jobs/RestoreRunner.h"
#include "server/BackupHistory.h"
#include "server/BackupRequest.h"
#include "server/BackupRun.h"
#include "server/ServerConnection.h"
#include "server/ServerDatabases.h"
#include "server/WorkMonitor.h"
#include "text/AsciiCase.h"

#include <map>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// The states in which the server cannot back a database up at all.
bool cannotBeBackedUp(const std::string& state) { return state == "OFFLINE" || state == "RESTORING"; }

Failure logNotKept(const std::string& database, const std::string& recoveryModel)
{
    return {.kind = ErrorKind::NotAllowed,
            .name = database,
            .problem = Problem::LogBackupInSimpleModel,
            .value = recoveryModel};
}

// Why a backup of every database leaves `name` out, if it does: a state the
// server cannot back it up in, a snapshot, one the login may not open, or a
// kind of backup it does not have. The server itself would refuse each
// (942, 927; 3024 and 4212 for master; 4208), so that every run over them
// would fail.
std::optional<Failure> reasonToSkip(BackupKind kind, const ServerDatabase& database)
{
    if (cannotBeBackedUp(database.state))
        return Failure{.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseNotOnline, .value = database.state};
    if (database.snapshot)
        return Failure{.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseSnapshot};
    if (!database.accessible)
        return Failure{.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseNotAccessible};
    if (kind != BackupKind::Full && sameIgnoringAsciiCase(database.name, "master"))
        return Failure{
            .kind = ErrorKind::NotAllowed, .name = database.name, .problem = Problem::OnlyFullBackupOfMaster};
    if (kind == BackupKind::Log && !keepsLogForBackups(database.recoveryModel))
        return logNotKept(database.name, database.recoveryModel);
    return std::nullopt;
}

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm start{};
    localtime_r(&now, &start);
    return start;
}

std::string fileFor(const BackupJob& job, const std::string& database, const std::tm& start)
{
    if (job.naming == FileNaming::AsGiven)
        return job.file;
    return backupFileName(job.file, database, job.kind, start);
}

// Runs `work`; its failure, if it failed.
std::optional<DatabaseError> attempt(const std::function<void()>& work)
{
    try {
        work();
    } catch (const DatabaseError& e) {
        return e;
    }
    return std::nullopt;
}

// Every database into one file would leave only the last one's backup.
void requireFileForEach(const BackupJob& job)
{
    if (!namesEachDatabase(job.file))
        throw DatabaseError(
            Failure{.kind = ErrorKind::InvalidValue, .problem = Problem::PathWithoutDatabaseWord, .value = job.file});
}

// For as long as a job runs, the server's progress reports go to the
// observer that wants them; the monitor's own listener is kept otherwise.
class ProgressToObserver {
public:
    ProgressToObserver(WorkMonitor& monitor, JobObserver& observer) : monitor_(monitor)
    {
        if (!observer.wantsProgress())
            return;
        kept_ = std::exchange(monitor_.progress, [&observer](int percent) { observer.progress(percent); });
        forwarding_ = true;
    }
    ~ProgressToObserver()
    {
        if (forwarding_)
            monitor_.progress = std::move(kept_);
    }
    ProgressToObserver(const ProgressToObserver&) = delete;
    ProgressToObserver& operator=(const ProgressToObserver&) = delete;

private:
    WorkMonitor& monitor_;
    std::function<void(int)> kept_;
    bool forwarding_ = false;
};

} // namespace

JobRunner::JobRunner(ServerConnection& connection, WorkMonitor& monitor, JobObserver& observer)
    : connection_(connection), monitor_(monitor), observer_(observer)
{
}

void JobRunner::run(const Job& job) { run(job, localNow()); }

void JobRunner::run(const Job& job, const std::tm& start)
{
    const ProgressToObserver forwarding(monitor_, observer_);
    if (const auto* backup = std::get_if<BackupJob>(&job))
        backUp(*backup, start);
    else if (const auto* read = std::get_if<HistoryRead>(&job))
        readHistory(*read);
    else if (const auto* restore = std::get_if<RestoreJob>(&job))
        RestoreRunner(connection_, monitor_, observer_).restore(*restore);
    else if (const auto* sets = std::get_if<BackupSetsRead>(&job))
        RestoreRunner(connection_, monitor_, observer_).readSets(*sets);
}

void JobRunner::backUp(const BackupJob& job, const std::tm& start)
{
    if (job.everyDatabase())
        return backUpEvery(job, start);
    // A name or path the server could not take fails before any login.
    const std::optional<BackupRequest> request = prepared(job, *job.database, start);
    if (request && connect() && logKeptFor(*request))
        backUpWith(job, *request, start);
}

void JobRunner::backUpEvery(const BackupJob& job, const std::tm& start)
{
    if (!step({JobStep::Prepare},
              [&] {
                  requireFileForEach(job);
                  requireOptionsFor(job.kind, job.options);
              }) ||
        !connect())
        return;
    std::vector<ServerDatabase> databases;
    if (!step({JobStep::List}, [&] { databases = serverDatabases(connection_, monitor_); }))
        return;
    FileNamesTaken files;
    bool anyBackedUp = false;
    for (const ServerDatabase& database : databases) {
        if (monitor_.cancelRequested())
            return;
        // tempdb is made afresh at each start of the server and cannot be
        // backed up; known by its id, so that a user database called TempDB
        // is backed up like any other.
        if (database.id == kTempdbId)
            continue;
        if (const std::optional<Failure> why = reasonToSkip(job.kind, database)) {
            observer_.skipped(database.name, *why);
            continue;
        }
        anyBackedUp = true;
        if (const std::optional<BackupRequest> request = prepared(job, database.name, start, &files))
            backUpWith(job, *request, start);
    }
    // A run that backed nothing up must not pass for one that backed up all.
    if (!anyBackedUp)
        step({JobStep::Backup}, [&] {
            throw DatabaseError({.kind = ErrorKind::Unavailable,
                                 .problem = Problem::NothingToBackUp,
                                 .number = static_cast<std::int64_t>(databases.size())});
        });
}

std::optional<BackupRequest> JobRunner::prepared(const BackupJob& job, const std::string& database,
                                                 const std::tm& start, FileNamesTaken* files)
{
    const int progressStep = observer_.wantsProgress() ? kProgressStep : 0;
    std::optional<BackupRequest> request;
    step({JobStep::Prepare, database}, [&] {
        BackupTarget target(database, fileFor(job, database, start));
        if (files != nullptr)
            files->claim(target);
        request.emplace(std::move(target), job.kind, job.options, progressStep);
    });
    return request;
}

// The server would refuse it too (4208), but only once the statement is
// sent; the model is read in the List step.
bool JobRunner::logKeptFor(const BackupRequest& request)
{
    if (request.kind() != BackupKind::Log)
        return true;
    const BackupTarget& target = request.target();
    std::optional<ServerDatabase> state;
    if (!step({JobStep::List},
              [&] { state = databaseNamed(serverDatabases(connection_, monitor_), target.database()); }))
        return false;
    if (!state || keepsLogForBackups(state->recoveryModel))
        return true;
    observer_.stepEnded({JobStep::Backup, target.database(), target.path(),
                         DatabaseError(logNotKept(target.database(), state->recoveryModel))});
    return false;
}

bool JobRunner::backUpWith(const BackupJob& job, const BackupRequest& request, const std::tm& start)
{
    const BackupTarget& target = request.target();
    observer_.databaseStarted(target.database());
    StepOutcome outcome{JobStep::Backup, target.database(), target.path()};
    outcome.failure = attempt([&] { runBackup(connection_, request, monitor_, [this] { observer_.verifying(); }); });
    if (job.fullIfNeeded && outcome.failure && outcome.failure->kind() == ErrorKind::NoFullBackup)
        return backUpFullInstead(job, target.database(), outcome.failure->failure(), start);
    observer_.stepEnded(outcome);
    if (!outcome.succeeded())
        return false;
    // Proof that the database comes back, once the file is known to read;
    // old backups are deleted only once the new one is proven so.
    if (request.options().testRestore && !RestoreRunner(connection_, monitor_, observer_).testRestore(request))
        return false;
    pruneAfter(job, request);
    return true;
}

bool JobRunner::backUpFullInstead(const BackupJob& job, const std::string& database, const Failure& why,
                                  const std::tm& start)
{
    observer_.fullInstead(database, why);
    BackupJob full = job;
    full.kind = BackupKind::Full;
    const std::optional<BackupRequest> request = prepared(full, database, start);
    return request && backUpWith(full, *request, start);
}

void JobRunner::pruneAfter(const BackupJob& job, const BackupRequest& done)
{
    if (job.keepDays)
        BackupRetention(connection_, monitor_, observer_).pruneAfter(done.target(), done.kind(), *job.keepDays);
}

void JobRunner::readHistory(const HistoryRead& read)
{
    if (!connect())
        return;
    step({JobStep::History, read.database},
         [&] { observer_.historyRead(read.database, backupHistory(connection_, read.database, monitor_)); });
}

bool JobRunner::connect()
{
    return step({JobStep::Connect}, [this] { connection_.connect(monitor_); });
}

bool JobRunner::step(StepOutcome outcome, const std::function<void()>& work)
{
    outcome.failure = attempt(work);
    observer_.stepEnded(outcome);
    return outcome.succeeded();
}

} // namespace quorvane
