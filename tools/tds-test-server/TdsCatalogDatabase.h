#pragma once

#include "TdsBackupSet.h"
#include "TdsDatabaseFile.h"
#include "TdsTestServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// A database as the catalog keeps it: what sys.databases shows, and where its
// log and its backups stand.
struct TdsCatalogDatabase {
    std::int32_t id = 0; // database_id
    std::string name;
    std::uint32_t pages = 360;
    TdsDatabaseState state = TdsDatabaseState::Online;
    TdsRecoveryModel recoveryModel = TdsRecoveryModel::Full;
    std::int32_t sourceDatabaseId = 0; // a snapshot's database; 0: not a snapshot
    bool singleUser = false;
    bool damaged = false; // DBCC CHECKDB finds consistency errors
    std::vector<TdsDatabaseFile> files; // data first, then log

    // The log: the next LSN it will write, and the last checkpoint.
    TdsLsn currentLsn = 0;
    TdsLsn checkpointLsn = 0;
    // The last full backup that is not copy-only: what a differential builds
    // on (its first LSN) and what later sets name (its checkpoint).
    std::optional<TdsLsn> differentialBaseLsn;
    TdsLsn databaseBackupLsn = 0;
    // Where the next log backup starts; empty while no chain is open (never
    // backed up, or broken by a switch to SIMPLE).
    std::optional<TdsLsn> logChainLsn;
    bool logChainBegun = false; // a log backup was taken since the chain opened
    // While restoring: the first LSN of the full backup restored (what a
    // differential must be based on) and the LSN the restores have reached.
    std::optional<TdsLsn> restoredFullLsn;
    TdsLsn restoredToLsn = 0;

    bool isSnapshot() const { return sourceDatabaseId != 0; }
};

} // namespace quorvane::test
