#include "jobs/JobRunner.h"

#include "jobs/BackupFileName.h"
#include "jobs/JobObserver.h"
#include "jobs/JobStepRun.h"
#include "jobs/RestoreRunner.h"
#include "server/BackupRequest.h"
#include "server/BackupRun.h"
#include "server/DatabaseStates.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"
#include "text/AsciiCase.h"

#include <map>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// tempdb is made afresh at each start of the server and cannot be backed up.
bool isTempdb(const std::string& name) { return sameIgnoringAsciiCase(name, "tempdb"); }

// The states in which the server cannot back a database up at all.
bool cannotBeBackedUp(const std::string& state) { return state == "OFFLINE" || state == "RESTORING"; }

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
    if (request && connect())
        backUpWith(*request);
}

void JobRunner::backUpEvery(const BackupJob& job, const std::tm& start)
{
    if (!step({JobStep::Prepare}, [&] { requireFileForEach(job); }) || !connect())
        return;
    std::vector<std::string> names;
    std::map<std::string, std::string> states;
    if (!step({JobStep::List}, [&] {
            names = connection_.databaseNames(monitor_);
            states = databaseStates(connection_, monitor_);
        }))
        return;
    for (const std::string& name : names) {
        if (monitor_.cancelRequested())
            return;
        if (isTempdb(name))
            continue;
        const auto state = states.find(name);
        if (state != states.end() && cannotBeBackedUp(state->second)) {
            observer_.skipped(
                name, {.kind = ErrorKind::Unavailable, .problem = Problem::DatabaseNotOnline, .value = state->second});
            continue;
        }
        if (const std::optional<BackupRequest> request = prepared(job, name, start))
            backUpWith(*request);
    }
}

std::optional<BackupRequest> JobRunner::prepared(const BackupJob& job, const std::string& database,
                                                 const std::tm& start)
{
    const int progressStep = observer_.wantsProgress() ? kProgressStep : 0;
    std::optional<BackupRequest> request;
    step({JobStep::Prepare, database}, [&] {
        request.emplace(BackupTarget(database, fileFor(job, database, start)), job.kind, job.options, progressStep);
    });
    return request;
}

bool JobRunner::backUpWith(const BackupRequest& request)
{
    const BackupTarget& target = request.target();
    observer_.databaseStarted(target.database());
    if (!step({JobStep::Backup, target.database(), target.path()},
              [&] { runBackup(connection_, request, monitor_, [this] { observer_.verifying(); }); }))
        return false;
    // Proof that the database comes back, once the file is known to read.
    if (!request.options().testRestore)
        return true;
    return RestoreRunner(connection_, monitor_, observer_).testRestore(request);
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
    return runStep(observer_, std::move(outcome), work);
}

} // namespace quorvane
