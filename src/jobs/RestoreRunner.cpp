#include "jobs/RestoreRunner.h"

#include "errors/DatabaseError.h"
#include "errors/ErrorText.h"
#include "jobs/FileRelocation.h"
#include "jobs/JobObserver.h"
#include "jobs/JobStepRun.h"
#include "jobs/RestoreChain.h"
#include "jobs/ScratchDatabase.h"
#include "server/BackupFileList.h"
#include "server/BackupHeaders.h"
#include "server/BackupRequest.h"
#include "server/BackupSets.h"
#include "server/ConsistencyCheckRequest.h"
#include "server/DatabaseDrop.h"
#include "server/RestoreRequest.h"
#include "server/ServerConnection.h"
#include "server/ServerDatabases.h"
#include "server/ServerFolders.h"
#include "server/WorkMonitor.h"
#include "text/AsciiCase.h"

namespace quorvane {
namespace {

// The server's own databases: restoring one takes the server's own tools
// (master only in single-user mode), never a scheduled job.
bool isSystemDatabase(const std::string& name)
{
    for (const char* system : {"master", "model", "msdb", "tempdb"})
        if (sameIgnoringAsciiCase(name, system))
            return true;
    return false;
}

// The job's values checked before anything is sent: the names as any
// request checks them, no system database, the moment in the history's
// form and only for a chain.
RestoreJob prepared(const RestoreJob& job)
{
    (void)BackupTarget(job.database, job.source);
    if (job.from == RestoreSource::History)
        (void)BackupTarget(job.source, std::string());
    if (isSystemDatabase(job.database))
        throw DatabaseError(
            {.kind = ErrorKind::NotAllowed, .name = job.database, .problem = Problem::SystemDatabaseRestore});
    RestoreJob checked = job;
    if (!job.stopAt)
        return checked;
    if (job.from != RestoreSource::History)
        throw DatabaseError(
            {.kind = ErrorKind::InvalidValue, .problem = Problem::StopAtWithoutHistory, .value = *job.stopAt});
    checked.stopAt = normalizedMoment(*job.stopAt);
    return checked;
}

// What the server said of a test restore, as that step's own failure; a
// broken connection or a cancel goes on as it is.
DatabaseError asStepFailure(const DatabaseError& e, ErrorKind kind, const BackupRequest& backup,
                            const std::string& scratch)
{
    if (e.kind() != ErrorKind::ServerReport)
        return e;
    Failure failed = e.failure();
    failed.kind = kind;
    failed.name = backup.target().database();
    failed.file = backup.target().path();
    failed.value = scratch;
    return DatabaseError(std::move(failed));
}

} // namespace

RestoreRunner::RestoreRunner(ServerConnection& connection, WorkMonitor& monitor, JobObserver& observer)
    : connection_(connection), monitor_(monitor), observer_(observer)
{
}

int RestoreRunner::progressStep() const { return observer_.wantsProgress() ? kProgressStep : 0; }

bool RestoreRunner::connect()
{
    return runStep(observer_, {JobStep::Connect}, [this] { connection_.connect(monitor_); });
}

// ----------------------------------------------------------------- restore

void RestoreRunner::restore(const RestoreJob& job)
{
    RestoreJob checked;
    if (!runStep(observer_, {JobStep::Prepare, job.database, job.source}, [&] { checked = prepared(job); }) ||
        !connect())
        return;
    bool exists = false;
    std::vector<RestoreRequest> requests;
    if (!runStep(observer_, {JobStep::Plan, job.database, job.source}, [&] {
            exists = databaseExists(checked.database);
            if (exists && !checked.replace)
                throw DatabaseError(
                    {.kind = ErrorKind::AlreadyExists, .name = checked.database, .problem = Problem::DatabaseExists});
            requests = plannedRestore(checked, exists);
        }))
        return;
    StepOutcome outcome{JobStep::Restore, checked.database, checked.source};
    outcome.replaced = exists;
    runStep(observer_, outcome, [&](StepOutcome& running) { runRestore(requests, running); });
}

bool RestoreRunner::databaseExists(const std::string& database)
{
    return databaseNamed(serverDatabases(connection_, monitor_), database).has_value();
}

// A backup's files keep their places when it goes back into the database
// it was taken of; under another name they are moved, so that they never
// take that database's.
std::vector<RestoreRequest> RestoreRunner::plannedRestore(const RestoreJob& job, bool exists)
{
    std::string sourceDatabase;
    const RestorePlan plan = setsToRestore(job, sourceDatabase);
    const std::vector<BackupSetRecord>& sets = plan.sets;
    RestoreOptions first;
    if (!sameIgnoringAsciiCase(sourceDatabase, job.database))
        first.moves =
            relocatedFiles(backupFileList(connection_, sets.front().files.front(), sets.front().position, monitor_),
                           defaultFolders(connection_, monitor_), job.database);
    first.replace = exists;
    return requestsFor(plan, job.database, first);
}

// A lone backup is restored and recovered at once; a chain's each left
// restoring for the next, the last stopping at the plan's moment, then
// recovered.
std::vector<RestoreRequest> RestoreRunner::requestsFor(const RestorePlan& plan, const std::string& database,
                                                       const RestoreOptions& first) const
{
    const std::vector<BackupSetRecord>& sets = plan.sets;
    std::vector<RestoreRequest> requests;
    for (std::size_t n = 0; n < sets.size(); ++n) {
        const BackupSetRecord& set = sets[n];
        RestoreOptions options = n == 0 ? first : RestoreOptions{};
        options.position = set.position;
        options.checksum = set.checksums;
        options.recovery = sets.size() == 1;
        if (n + 1 == sets.size())
            options.stopAt = plan.stopAt;
        requests.emplace_back(BackupTarget(database, set.files.front()), set.kind, options, progressStep());
    }
    if (sets.size() > 1)
        requests.push_back(RestoreRequest::recoveryOf(database));
    return requests;
}

// The file's latest full backup; or the history's chain.
RestorePlan RestoreRunner::setsToRestore(const RestoreJob& job, std::string& sourceDatabase)
{
    if (job.from == RestoreSource::History) {
        sourceDatabase = job.source;
        return planRestore(job.source, backupSetsOf(connection_, job.source, monitor_), job.stopAt);
    }
    std::optional<BackupSetInFile> full;
    for (const BackupSetInFile& header : backupHeaders(connection_, job.source, monitor_))
        if (header.kind == BackupKind::Full)
            full = header;
    if (!full)
        throw DatabaseError({.kind = ErrorKind::NotFound, .file = job.source, .problem = Problem::NoFullBackupInFile});
    sourceDatabase = full->database;
    BackupSetRecord set;
    set.position = full->position;
    set.files = {job.source};
    set.checksums = full->checksums;
    return {{set}, std::nullopt};
}

void RestoreRunner::runRestore(const std::vector<RestoreRequest>& requests, StepOutcome& outcome)
{
    try {
        for (std::size_t n = 0; n < requests.size(); ++n) {
            const RestoreRequest& request = requests[n];
            observer_.restoreStarted(request.target().database(), request.target().path(), static_cast<int>(n) + 1,
                                     static_cast<int>(requests.size()));
            connection_.executeWithoutLimit(request.statement(), monitor_);
        }
    } catch (const DatabaseError& e) {
        // Only a connection that still answers can tell.
        if (e.kind() == ErrorKind::ServerReport || e.kind() == ErrorKind::Cancelled)
            outcome.leftRestoring = leftRestoring(outcome.database);
        throw;
    }
}

// Asked on a monitor of its own: the job's may be cancelled already.
bool RestoreRunner::leftRestoring(const std::string& database)
{
    try {
        WorkMonitor asking(WorkMonitor::Cancel::Never);
        const std::optional<ServerDatabase> found = databaseNamed(serverDatabases(connection_, asking), database);
        return found && found->state == "RESTORING";
    } catch (const DatabaseError&) {
        return false;
    }
}

// ------------------------------------------------------------- test restore

bool RestoreRunner::testRestore(const BackupRequest& backup)
{
    const std::string& database = backup.target().database();
    const std::string& file = backup.target().path();
    const std::string scratch = scratchNameFor(database);
    observer_.testRestoreStarted(database, scratch);
    const bool restored = runStep(observer_, {JobStep::TestRestore, database, file}, [&] {
        try {
            dropLeftovers(database);
            restoreScratch(backup, scratch);
        } catch (const DatabaseError& e) {
            throw asStepFailure(e, ErrorKind::TestRestoreFailed, backup, scratch);
        }
    });
    const bool checked = restored && runStep(observer_, {JobStep::Check, database, file}, [&] {
                             try {
                                 checkScratch(backup, scratch);
                             } catch (const DatabaseError& e) {
                                 throw asStepFailure(e, ErrorKind::CheckFailed, backup, scratch);
                             }
                         });
    const bool dropped =
        runStep(observer_, {JobStep::DropScratch, database, scratch}, [&] { dropScratch(database, scratch); });
    return restored && checked && dropped;
}

// What a run that was killed left, by the exact name test restores of this
// database are given, and nothing else.
void RestoreRunner::dropLeftovers(const std::string& database)
{
    for (const ServerDatabase& found : serverDatabases(connection_, monitor_))
        if (isScratchNameOf(found.name, database))
            dropDatabase(connection_, found.name, monitor_);
}

// A full backup is restored alone; a differential or a log backup with
// the chain it ends, from the server's history, as a restore up to it would
// take it.
void RestoreRunner::restoreScratch(const BackupRequest& backup, const std::string& scratch)
{
    RestorePlan plan;
    if (backup.kind() == BackupKind::Full) {
        // A backup is written WITH FORMAT: its set is the file's first.
        BackupSetRecord set;
        set.files = {backup.target().path()};
        set.checksums = backup.options().verify;
        plan.sets = {set};
    } else {
        const std::string& database = backup.target().database();
        plan = planRestore(database, backupSetsOf(connection_, database, monitor_), std::nullopt);
    }
    const BackupSetRecord& first = plan.sets.front();
    RestoreOptions moved;
    moved.moves = relocatedFiles(backupFileList(connection_, first.files.front(), first.position, monitor_),
                                 defaultFolders(connection_, monitor_), scratch);
    for (const RestoreRequest& request : requestsFor(plan, scratch, moved))
        connection_.executeWithoutLimit(request.statement(), monitor_);
}

void RestoreRunner::checkScratch(const BackupRequest&, const std::string& scratch)
{
    observer_.checkStarted(scratch);
    connection_.executeWithoutLimit(ConsistencyCheckRequest(scratch).statement(), monitor_);
}

// On a monitor of its own, which nothing cancels: after a cancel the
// scratch database is dropped all the same. One the restore never made is
// not there to drop.
void RestoreRunner::dropScratch(const std::string& database, const std::string& scratch)
{
    try {
        WorkMonitor dropping(WorkMonitor::Cancel::Never);
        if (databaseNamed(serverDatabases(connection_, dropping), scratch))
            dropDatabase(connection_, scratch, dropping);
    } catch (const DatabaseError& e) {
        Failure failed = e.failure();
        if (failed.reports.empty())
            failed.reports.push_back({ServerReport::Source::Server, 0, 16, errorText(e.failure())});
        failed.kind = ErrorKind::TestRestoreFailed;
        failed.problem = Problem::ScratchNotDropped;
        failed.name = database;
        failed.value = scratch;
        throw DatabaseError(std::move(failed));
    }
}

// ----------------------------------------------------------- backups' read

void RestoreRunner::readSets(const BackupSetsRead& read)
{
    if (!connect())
        return;
    runStep(observer_, {JobStep::History, read.database},
            [&] { observer_.backupSetsRead(read.database, backupSetsOf(connection_, read.database, monitor_)); });
}

} // namespace quorvane
