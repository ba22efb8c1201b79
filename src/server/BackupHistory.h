#pragma once

#include <optional>
#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// The latest full backup of a database the server itself recorded (msdb's
// backupset and backupmediafamily): when it finished, in the server's local
// time ("YYYY-MM-DD HH:MM:SS"), and the file it went to as the server named
// it.
struct LastBackup {
    std::string finished;
    std::string file;
};

// The latest full backup of `database`, or nothing when the server has none
// on record or the login may not read msdb's history (not every backup
// operator may): the history is a courtesy, never a reason to fail. A
// connection that breaks, or a cancel, still throws.
std::optional<LastBackup> lastFullBackup(ServerConnection& connection, const std::string& database,
                                         WorkMonitor& monitor);

// The query, for the name given (a Unicode literal, "'" doubled).
std::string lastFullBackupQuery(const std::string& database);

} // namespace quorvane
