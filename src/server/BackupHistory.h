#pragma once

#include "server/BackupKind.h"

#include <optional>
#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// The latest backup of a database the server itself recorded (msdb's
// backupset and backupmediafamily): when it finished, in the server's local
// time ("YYYY-MM-DD HH:MM:SS"), and the file it went to as the server named
// it; and whether it was taken COPY_ONLY, outside the site's sequence of
// backups. Only backups that left a file to restore from count.
struct LastBackup {
    std::string finished;
    std::string file;
    bool copyOnly = false;
};

// The latest backup of `kind` of `database`, or nothing when the server has
// none on record or the login may not read msdb's history (not every backup
// operator may): the history is a courtesy, never a reason to fail. A
// connection that breaks, or a cancel, still throws.
std::optional<LastBackup> lastBackup(ServerConnection& connection, const std::string& database, BackupKind kind,
                                     WorkMonitor& monitor);

// The query, for the name given (a Unicode literal, "'" doubled) and the
// history's letter for the kind.
std::string lastBackupQuery(const std::string& database, BackupKind kind);

} // namespace quorvane
