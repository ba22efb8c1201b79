#pragma once

#include "server/BackupKind.h"

#include <string>

namespace quorvane {

class BackupTarget;
class JobObserver;
class ServerConnection;
class WorkMonitor;

// The old backups a backup with --keep-days leaves behind, deleted by the
// server once the backup has succeeded: the history of the database is
// read, RetentionPlan says which files go, the server reads each one's
// header (it must still hold what the history says, or it stays; one that
// is gone is passed over in silence) and deletes it (see deleteBackupFile).
// Each file deleted is a step of kind Prune that names it; the first
// failure is one too, and nothing more is deleted after it.
class BackupRetention {
public:
    BackupRetention(ServerConnection& connection, WorkMonitor& monitor, JobObserver& observer);

    // After the backup of `kind` of the target that succeeded.
    void pruneAfter(const BackupTarget& written, BackupKind kind, int keepDays);

private:
    ServerConnection& connection_;
    WorkMonitor& monitor_;
    JobObserver& observer_;
};

} // namespace quorvane
