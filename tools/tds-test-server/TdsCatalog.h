#pragma once

#include "TdsBackupSet.h"
#include "TdsCatalogDatabase.h"
#include "TdsRestoreRecord.h"
#include "TdsTestServer.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

// What the server has: its databases (sys.databases) and the backups it made
// of them (msdb.dbo.backupset and backupmediafamily). Every member locks, so
// connection threads share one catalog.
//
// With a databases file the file decides which databases exist: it is read
// again at every look, a new name becomes a new database, a name gone drops
// one; a database keeps its state and history while its name stays.
class TdsCatalog {
public:
    explicit TdsCatalog(const TdsTestServerOptions& options, TdsRecoveryModel modelRecovery);

    // In the order they were created (the configured order at start).
    std::vector<TdsCatalogDatabase> databases() const;
    // Names compare as under SQL Server's default collation (case ignored).
    std::optional<TdsCatalogDatabase> findDatabase(const std::string& name) const;
    // Runs `change` on the database's row under the lock; false when there is none.
    bool changeDatabase(const std::string& name, const std::function<void(TdsCatalogDatabase&)>& change);
    // A new database, online, with the model database's recovery model;
    // false when one of that name exists.
    bool createDatabase(const std::string& name, std::int32_t sourceDatabaseId = 0);
    bool dropDatabase(const std::string& name);
    // ALTER DATABASE ... SET RECOVERY: a switch to SIMPLE breaks the log chain.
    bool setRecoveryModel(const std::string& name, TdsRecoveryModel model);
    // A restored database takes the place of the one of its name (keeping
    // its id) or joins the catalog with a new id.
    void putDatabase(TdsCatalogDatabase database);
    // The database whose file is at `physicalName`, other than `except`.
    std::optional<std::string> fileOwner(const std::string& physicalName, const std::string& except) const;
    // msdb.dbo.restorehistory.
    void addRestore(TdsRestoreRecord record);
    std::vector<TdsRestoreRecord> restores() const;
    // What model's recovery model is: new databases take it.
    TdsRecoveryModel modelRecoveryModel() const;

    // Why a backup of the kind asked cannot be taken now.
    enum class BackupRefusal {
        None,
        MasterNotFull, // 3024 (differential) or 4212 (log) of master
        LogInSimple, // 4208
        NoLogChain, // 4214: no full backup since the log chain was opened or broken
        NoDifferentialBase, // 3035: no full backup that is not copy-only
    };
    // The set a backup of `type` ('D', 'I', 'L') of the database would make
    // now, with its log sequence numbers, or why it cannot.
    BackupRefusal planBackup(const std::string& database, char type, bool copyOnly, TdsBackupSet& plan) const;
    // The set was written: the database's log and bases move on as the
    // set's kind says, and the set joins the history with its backup_set_id.
    TdsBackupSet commitBackup(TdsBackupSet set);
    // Adds the set as it is, giving it its backup_set_id.
    TdsBackupSet addBackupSet(TdsBackupSet set);
    std::vector<TdsBackupSet> backupSets() const;
    // The latest set of that type of that database, if any.
    std::optional<TdsBackupSet> latestBackup(const std::string& database, char type) const;
    // Where new databases' files go.
    const std::string& dataFolder() const { return dataFolder_; }
    const std::string& logFolder() const { return logFolder_; }
    // A media set id not used yet.
    std::int32_t newMediaSet();

private:
    TdsCatalogDatabase made(const std::string& name, std::uint32_t pages, std::optional<TdsRecoveryModel> model) const;
    void syncWithFileLocked() const;
    std::vector<TdsCatalogDatabase>::iterator findLocked(const std::string& name) const;

    const std::string databasesFile_;
    const std::vector<std::pair<std::string, TdsDatabaseState>> startStates_;
    const std::string dataFolder_;
    const std::string logFolder_;
    const std::vector<std::string> damagedAtStart_;

    mutable std::mutex mutex_;
    mutable std::vector<TdsCatalogDatabase> databases_;
    mutable std::int32_t nextDatabaseId_ = 5;
    mutable TdsRecoveryModel modelRecovery_;
    std::vector<TdsBackupSet> backupSets_;
    std::vector<TdsRestoreRecord> restores_;
    std::int32_t nextMediaSet_ = 1;
};

} // namespace quorvane::test
