#pragma once

#include "jobs/Job.h"
#include "jobs/StepOutcome.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

class BackupRequest;
class FileNamesTaken;
class JobObserver;
class ServerConnection;
class WorkMonitor;

// Carries jobs out on one connection, every wait watched by one monitor,
// and tells one observer what happens: the database it is on, the server's
// progress, the read-back, each step's outcome, a database left out and why.
// A failure is a step's outcome, never thrown (anything that is no
// DatabaseError, memory running out, still is).
//
// A backup of one database: Prepare (its file named from the template and
// checked with the database's name, see BackupTarget, and its options with
// its kind), Connect, for a log backup List (its recovery model: one in
// SIMPLE is refused, as the Backup step's failure, before anything is sent),
// Backup; the first failure ends the job, so that nothing more is sent to a
// server after it. A backup of every database: Prepare (the template must
// hold {database}, the options fit the kind), Connect, List, then for each
// database but tempdb (known by its id), one that is offline or restoring,
// a snapshot, or one the login may not open left out (skipped), and so is
// master for a differential or log backup and a database in SIMPLE for a
// log backup, Prepare and Backup; a failure of one database is its outcome
// and the next one follows, a cancel ends the job. A database whose file
// would be another's but for capitals is refused at its Prepare (a Windows
// server would write both into one file). A run that found nothing to back
// up ends with a Backup step of no database that failed (NothingToBackUp).
// With fullIfNeeded, a differential or log backup that has no full backup to
// build on is followed by a full one into the full's file (fullInstead, then
// its own Prepare and Backup), in place of the failure. After each backup that
// succeeded, a job with keepDays deletes that database's old backups of its
// kind (Prune, see BackupRetention). A history read: Connect, History. A
// backup asked to be test restored is, once written and read back (see
// RestoreRunner); a restore and a read of a database's backups are
// RestoreRunner's.
class JobRunner {
public:
    JobRunner(ServerConnection& connection, WorkMonitor& monitor, JobObserver& observer);

    // Carries `job` out; {date} and {time} are the moment it starts, in
    // local time.
    void run(const Job& job);
    // The same, with `start` for {date} and {time}.
    void run(const Job& job, const std::tm& start);

private:
    void backUp(const BackupJob& job, const std::tm& start);
    void backUpEvery(const BackupJob& job, const std::tm& start);
    std::optional<BackupRequest> prepared(const BackupJob& job, const std::string& database, const std::tm& start,
                                          FileNamesTaken* files = nullptr);
    // Whether the server keeps a log to back up for the request: true but
    // for a log backup of a database in SIMPLE, whose refusal is told.
    bool logKeptFor(const BackupRequest& request);
    bool backUpWith(const BackupJob& job, const BackupRequest& request, const std::tm& start);
    bool backUpFullInstead(const BackupJob& job, const std::string& database, const Failure& why, const std::tm& start);
    // With --keep-days, the old backups the one just done leaves behind.
    void pruneAfter(const BackupJob& job, const BackupRequest& done);
    void readHistory(const HistoryRead& read);
    bool connect();
    // Runs `work`, then tells the observer `outcome`, with the work's
    // failure if it failed; answers whether it succeeded.
    bool step(StepOutcome outcome, const std::function<void()>& work);

    ServerConnection& connection_;
    WorkMonitor& monitor_;
    JobObserver& observer_;
};

} // namespace quorvane
