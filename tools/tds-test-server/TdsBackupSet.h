#pragma once

#include "TdsDatabaseFile.h"
#include "TdsTestServer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// A log sequence number as msdb and RESTORE HEADERONLY show it: numeric(25,0),
// the virtual log file's number times 10^15, plus the block times 10^5, plus
// the slot.
using TdsLsn = std::uint64_t;

// One row of msdb.dbo.backupset with its row of backupmediafamily: a backup
// the server made.
struct TdsBackupSet {
    std::int32_t id = 0; // backup_set_id
    std::int32_t mediaSetId = 0;
    std::int32_t position = 1; // the set's number in its media (FILE = n)
    std::string database; // the database's own name
    std::int32_t databaseId = 0;
    char type = 'D'; // D full, I differential, L log
    std::string path; // physical_device_name, as named in BACKUP
    std::uint8_t deviceType = 2; // backupmediafamily.device_type: 2 disk, 7 virtual device
    TdsLsn firstLsn = 0;
    TdsLsn lastLsn = 0;
    TdsLsn checkpointLsn = 0;
    TdsLsn databaseBackupLsn = 0; // the checkpoint of the full backup the set builds on; 0: none
    std::optional<TdsLsn> differentialBaseLsn; // of a differential: its base's first LSN
    bool beginsLogChain = false;
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point finished;
    bool copyOnly = false;
    bool compressed = false;
    bool checksums = false;
    bool snapshot = false; // is_snapshot: taken WITH METADATA_ONLY
    bool forceOffline = false; // a tail-log backup WITH NORECOVERY: the database was left restoring
    TdsRecoveryModel recoveryModel = TdsRecoveryModel::Full;
    std::uint64_t pages = 0; // pages written, data and log
    std::string userName;
    std::vector<TdsDatabaseFile> files; // the database's files when it was backed up
    bool damagedDatabase = false; // the database failed DBCC CHECKDB then
};

} // namespace quorvane::test
