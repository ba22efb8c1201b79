#pragma once

#include "errors/Failure.h"
#include "jobs/StepOutcome.h"
#include "server/BackupHistory.h"
#include "server/BackupSets.h"

#include <string>
#include <vector>

namespace quorvane {

// Whoever shows a job as it is carried out: the terminal's progress line,
// the unattended run's report and status, the window's notice. Everything
// is called on the thread that runs the job, in the order it happens; each
// call has nothing to do by default.
class JobObserver {
public:
    virtual ~JobObserver() = default;

    // Whether the server's progress is wanted: it is then asked to report
    // it every kProgressStep percent, and each report comes to progress().
    virtual bool wantsProgress() const { return false; }
    // The backup of `database` begins.
    virtual void databaseStarted(const std::string& /*database*/) {}
    // The percent (0 to 100) the server reports done of the running backup.
    virtual void progress(int /*percent*/) {}
    // The running backup is written; the server now reads it back.
    virtual void verifying() {}
    // A step has ended, well or not (see StepOutcome).
    virtual void stepEnded(const StepOutcome& /*outcome*/) {}
    // `database` is left out of a backup of every database, for `why`.
    virtual void skipped(const std::string& /*database*/, const Failure& /*why*/) {}
    // The differential or log backup of `database` found no full backup to
    // build on (`why`, of kind NoFullBackup): a full backup is taken
    // instead, which starts next (databaseStarted).
    virtual void fullInstead(const std::string& /*database*/, const Failure& /*why*/) {}
    // What the server told of the backups of `database`.
    virtual void historyRead(const std::string& /*database*/, const BackupHistory& /*history*/) {}
    // The restore of the backup in `file` into `database` begins: the
    // `step`th of the `steps` statements a chain takes, the recovery last
    // (its file empty).
    virtual void restoreStarted(const std::string& /*database*/, const std::string& /*file*/, int /*step*/,
                                int /*steps*/)
    {
    }
    // The backup of `database` just written is restored under `scratch`.
    virtual void testRestoreStarted(const std::string& /*database*/, const std::string& /*scratch*/) {}
    // DBCC CHECKDB of the scratch database begins.
    virtual void checkStarted(const std::string& /*scratch*/) {}
    // Every backup of `database` the server's history holds (oldest
    // first), for a restore to choose from.
    virtual void backupSetsRead(const std::string& /*database*/, const std::vector<BackupSetRecord>& /*sets*/) {}
};

} // namespace quorvane
