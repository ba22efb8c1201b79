#pragma once

#include "jobs/BackupSetsRead.h"
#include "jobs/RestoreChain.h"
#include "jobs/RestoreJob.h"

#include <string>
#include <vector>

namespace quorvane {

class BackupRequest;
class JobObserver;
class RestoreRequest;
struct RestoreOptions;
class ServerConnection;
class WorkMonitor;
struct StepOutcome;

// The restoring half of JobRunner: restores, test restores and the read of
// a database's backups, on the runner's connection and monitor, told to its
// observer step by step (see JobStep), every failure a step's outcome.
//
// A restore: Prepare (the names, the moment; no system database), Connect,
// Plan (the database restored into must not exist unless it may be
// replaced; the backup set from the file's header, or the chain from the
// history, see planRestore; the files moved to the server's default
// folders when the restore is under another name than the backup's
// database), Restore (each backup of the chain left restoring, then the
// recovery; one backup restored and recovered at once). A restore that
// fails or is cancelled says whether it left the database restoring.
//
// A test restore, after a backup written and read back: TestRestore (the
// scratch databases earlier test restores of the database left, found by
// their exact names, dropped; the backup restored under a new scratch name
// with its files moved: a full backup alone, a differential or log backup
// with the chain from the history it ends), Check (DBCC CHECKDB),
// DropScratch (the scratch database dropped, whatever came before: a failed
// restore or check, a cancel).
class RestoreRunner {
public:
    RestoreRunner(ServerConnection& connection, WorkMonitor& monitor, JobObserver& observer);

    void restore(const RestoreJob& job);
    // Answers whether every step succeeded.
    bool testRestore(const BackupRequest& backup);
    void readSets(const BackupSetsRead& read);

private:
    bool connect();
    std::vector<RestoreRequest> plannedRestore(const RestoreJob& job, bool exists);
    std::vector<RestoreRequest> requestsFor(const RestorePlan& plan, const std::string& database,
                                            const RestoreOptions& first) const;
    RestorePlan setsToRestore(const RestoreJob& job, std::string& sourceDatabase);
    void runRestore(const std::vector<RestoreRequest>& requests, StepOutcome& outcome);
    bool databaseExists(const std::string& database);
    bool leftRestoring(const std::string& database);
    void dropLeftovers(const std::string& database);
    void restoreScratch(const BackupRequest& backup, const std::string& scratch);
    void checkScratch(const BackupRequest& backup, const std::string& scratch);
    void dropScratch(const std::string& database, const std::string& scratch);
    int progressStep() const;

    ServerConnection& connection_;
    WorkMonitor& monitor_;
    JobObserver& observer_;
};

} // namespace quorvane
