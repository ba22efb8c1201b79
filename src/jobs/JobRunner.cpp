#include "jobs/JobRunner.h"

#include "jobs/BackupFileName.h"
#include "jobs/FileNamesTaken.h"
#include "jobs/JobObserver.h"
#include "server/BackupRequest.h"
#include "server/BackupRun.h"
#include "server/ServerConnection.h"
#include "server/ServerDatabases.h"
#include "server/WorkMonitor.h"

#include <map>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// The states in which the server cannot back a database up at all.
bool cannotBeBackedUp(const std::string& state) { return state == "OFFLINE" || state == "RESTORING"; }

// Why a run over every database leaves `database` out, in its own words;
// nothing when it is to be backed up.
std::optional<Failure> whyLeftOut(const ServerDatabase& database)
{
    if (cannotBeBackedUp(database.state))
        return Failure{.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseNotOnline, .value = database.state};
    if (database.snapshot)
        return Failure{.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseSnapshot};
    if (!database.accessible)
        return Failure{.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseNotAccessible};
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
    return backupFileName(job.file, database, start);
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
}

void JobRunner::backUp(const BackupJob& job, const std::tm& start)
{
    if (job.everyDatabase())
        return backUpEvery(job, start);
    // A name or path the server could not take fails before any login.
    const std::optional<BackupRequest> request = prepared(job, *job.database, start);
    if (request && connect())
        backUpWith(*request);
}

void JobRunner::backUpEvery(const BackupJob& job, const std::tm& start)
{
    if (!step({JobStep::Prepare}, [&] { requireFileForEach(job); }) || !connect())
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
        if (const std::optional<Failure> why = whyLeftOut(database)) {
            observer_.skipped(database.name, *why);
            continue;
        }
        anyBackedUp = true;
        if (const std::optional<BackupRequest> request = prepared(job, database.name, start, &files))
            backUpWith(*request);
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

bool JobRunner::backUpWith(const BackupRequest& request)
{
    const BackupTarget& target = request.target();
    observer_.databaseStarted(target.database());
    return step({JobStep::Backup, target.database(), target.path()},
                [&] { runBackup(connection_, request, monitor_, [this] { observer_.verifying(); }); });
}

void JobRunner::readHistory(const HistoryRead& read)
{
    if (!connect())
        return;
    step({JobStep::History, read.database}, [&] {
        const std::optional<LastBackup> last = lastBackup(connection_, read.database, read.kind, monitor_);
        observer_.lastBackupRead(read.database, last);
    });
}

bool JobRunner::connect()
{
    return step({JobStep::Connect}, [this] { connection_.connect(monitor_); });
}

bool JobRunner::step(StepOutcome outcome, const std::function<void()>& work)
{
    try {
        work();
    } catch (const DatabaseError& e) {
        outcome.failure = e;
    }
    observer_.stepEnded(outcome);
    return outcome.succeeded();
}

} // namespace quorvane
