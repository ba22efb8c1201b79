#include "jobs/BackupRetention.h"

#include "errors/DatabaseError.h"
#include "jobs/JobObserver.h"
#include "jobs/RetentionPlan.h"
#include "server/BackupFileDeletion.h"
#include "server/BackupTarget.h"

namespace quorvane {

BackupRetention::BackupRetention(ServerConnection& connection, WorkMonitor& monitor, JobObserver& observer)
    : connection_(connection), monitor_(monitor), observer_(observer)
{
}

void BackupRetention::pruneAfter(const BackupTarget& written, BackupKind kind, int keepDays)
{
    const std::string& database = written.database();
    StepOutcome outcome{.step = JobStep::Prune, .database = database};
    try {
        const std::optional<RetentionPlan> plan =
            RetentionPlan::of(recordedBackups(connection_, database, monitor_), kind, written.path(), keepDays);
        if (!plan)
            throw DatabaseError({.kind = ErrorKind::Unavailable,
                                 .file = written.path(),
                                 .name = database,
                                 .problem = Problem::BackupNotInHistory});
        for (const OldBackupFile& old : plan->files) {
            outcome.file = old.file;
            const auto header = backupFileHeader(connection_, old.file, monitor_);
            if (!header || !plan->headerAgrees(*header, old, kind, database))
                continue;
            deleteBackupFile(connection_, old.file, monitor_);
            observer_.stepEnded(outcome);
        }
    } catch (const DatabaseError& e) {
        outcome.failure = e;
        observer_.stepEnded(outcome);
    }
}

} // namespace quorvane
