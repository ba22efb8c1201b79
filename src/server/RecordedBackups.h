#pragma once

#include <string>
#include <vector>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// One backup set of a database as the server's own history records it
// (msdb's backupset, with the disk file of backupmediafamily it went to).
// Dates are the server's local time, "YYYY-MM-DD HH:MM:SS"; log sequence
// numbers are decimal text (numeric(25,0): too wide for 64 bits).
struct RecordedBackup {
    std::string setId; // backup_set_id
    char type = 'D'; // backupset.type: D full, I differential, L log (see historyType)
    bool copyOnly = false;
    std::string finished;
    std::string firstLsn;
    std::string lastLsn;
    std::string checkpointLsn;
    // Of a differential or a log: the checkpoint of the full backup it
    // builds on.
    std::string databaseBackupLsn;
    std::string file; // physical_device_name, as the backup named it

    bool operator==(const RecordedBackup&) const = default;
};

// Every backup to a disk file of `database` the server has on record, of
// every kind, oldest first. Unlike the last backup's line, a refusal to
// read the history is a failure here (a DatabaseError as it comes): what
// is decided from it must not be decided from nothing.
std::vector<RecordedBackup> recordedBackups(ServerConnection& connection, const std::string& database,
                                            WorkMonitor& monitor);

// The query, for the database given.
std::string recordedBackupsQuery(const std::string& database);

} // namespace quorvane
