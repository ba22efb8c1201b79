#pragma once

#include "server/BackupKind.h"
#include "server/Lsn.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// One backup of a database as the server recorded it (msdb's backupset
// with its files in backupmediafamily): what a restore of it, and of the
// chain it belongs to, needs to know.
struct BackupSetRecord {
    std::int64_t id = 0; // backup_set_id
    BackupKind kind = BackupKind::Full;
    int position = 1; // FILE = n in its media
    Lsn firstLsn;
    Lsn lastLsn;
    Lsn checkpointLsn;
    // The checkpoint of the full backup the set builds on: a differential
    // goes onto the full backup whose checkpoint this is.
    Lsn databaseBackupLsn;
    // In the server's local time, "YYYY-MM-DD HH:MM:SS".
    std::string started;
    std::string finished;
    // The files it was written to, in their order (one unless striped).
    std::vector<std::string> files;
    bool copyOnly = false;
    bool checksums = false;

    bool operator==(const BackupSetRecord&) const = default;
};

// Every full, differential and log backup of `database` the server
// recorded that went to disk files (a snapshot, a tape, a program's
// virtual device or a URL cannot be restored from a file), oldest first.
// The login may not be able to read msdb: the server's refusal throws.
std::vector<BackupSetRecord> backupSetsOf(ServerConnection& connection, const std::string& database,
                                          WorkMonitor& monitor);

// The query, for the name given.
std::string backupSetsQuery(const std::string& database);

} // namespace quorvane
