#include "TdsCatalog.h"

#include "TdsNames.h"

#include <algorithm>
#include <fstream>

namespace quorvane::test {
namespace {

constexpr TdsLsn kVirtualLogFile = 1000000000000000ull;
constexpr TdsLsn kBlock = 100000ull;

std::vector<TdsDatabase> databasesOrDefault(const std::vector<TdsDatabase>& databases)
{
    if (!databases.empty())
        return databases;
    return {{"master", 360}, {"model", 328}, {"msdb", 1624}, {"tempdb", 1024}};
}

// One name per line; a Windows line end and blank lines are not names.
std::vector<std::string> namesIn(const std::string& file)
{
    std::vector<std::string> names;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

// SQL Server's own databases have fixed ids: master 1, tempdb 2, model 3, msdb 4.
std::int32_t systemId(const std::string& name)
{
    static const std::pair<const char*, std::int32_t> kIds[] = {
        {"master", 1}, {"tempdb", 2}, {"model", 3}, {"msdb", 4}};
    for (const auto& [system, id] : kIds)
        if (TdsNames::same(name, system))
            return id;
    return 0;
}

// SQL Server's own databases have fixed files; a user database gets "<name>"
// and "<name>_log" when created without naming its files.
std::vector<TdsDatabaseFile> filesOf(const std::string& name, std::uint32_t pages, const std::string& dataFolder,
                                     const std::string& logFolder)
{
    struct System {
        const char* name;
        const char* data[2];
        const char* log[2];
    };
    static constexpr System kSystem[] = {
        {"master", {"master", "master.mdf"}, {"mastlog", "mastlog.ldf"}},
        {"model", {"modeldev", "model.mdf"}, {"modellog", "modellog.ldf"}},
        {"msdb", {"MSDBData", "MSDBData.mdf"}, {"MSDBLog", "MSDBLog.ldf"}},
        {"tempdb", {"tempdev", "tempdb.mdf"}, {"templog", "templog.ldf"}},
    };
    for (const System& system : kSystem)
        if (name == system.name)
            return {{system.data[0], dataFolder + system.data[1], 'D', pages},
                    {system.log[0], logFolder + system.log[1], 'L', 2}};
    return {{name, dataFolder + name + ".mdf", 'D', pages}, {name + "_log", logFolder + name + "_log.ldf", 'L', 2}};
}

std::vector<std::pair<std::string, TdsDatabaseState>> statesFor(const TdsTestServerOptions& options)
{
    std::vector<std::pair<std::string, TdsDatabaseState>> states;
    for (const std::string& name : options.offlineDatabases)
        states.emplace_back(name, TdsDatabaseState::Offline);
    for (const std::string& name : options.restoringDatabases)
        states.emplace_back(name, TdsDatabaseState::Restoring);
    return states;
}

} // namespace

TdsCatalog::TdsCatalog(const TdsTestServerOptions& options, TdsRecoveryModel modelRecovery)
    : databasesFile_(options.databasesFile), startStates_(statesFor(options)), dataFolder_(options.dataFolder),
      logFolder_(options.logFolder), damagedAtStart_(options.damagedDatabases), modelRecovery_(modelRecovery)
{
    std::lock_guard lock(mutex_);
    if (databasesFile_.empty())
        for (const TdsDatabase& database : databasesOrDefault(options.databases))
            databases_.push_back(made(database.name, database.pages, database.recoveryModel));
    for (TdsCatalogDatabase& database : databases_)
        if (TdsNames::same(database.name, "model"))
            database.recoveryModel = modelRecovery_;
    syncWithFileLocked();
}

// master, msdb and tempdb keep SIMPLE whatever model says; a new database
// starts with model's model and its log at the start of a virtual log file
// of its own, so that no two databases share an LSN.
TdsCatalogDatabase TdsCatalog::made(const std::string& name, std::uint32_t pages,
                                    std::optional<TdsRecoveryModel> model) const
{
    TdsCatalogDatabase database;
    database.id = systemId(name);
    if (database.id == 0)
        database.id = nextDatabaseId_++;
    database.name = name;
    database.pages = pages;
    const bool alwaysSimple = database.id == 1 || database.id == 2 || database.id == 4;
    database.recoveryModel = alwaysSimple ? TdsRecoveryModel::Simple : model.value_or(modelRecovery_);
    database.checkpointLsn = (30 + static_cast<TdsLsn>(database.id)) * kVirtualLogFile + 16 * kBlock + 1;
    database.currentLsn = database.checkpointLsn + 8 * kBlock;
    for (const auto& [stated, state] : startStates_)
        if (TdsNames::same(stated, name))
            database.state = state;
    for (const std::string& damaged : damagedAtStart_)
        database.damaged = database.damaged || TdsNames::same(damaged, name);
    database.files = filesOf(name, pages, dataFolder_, logFolder_);
    return database;
}

// The configured states name databases of the list, or add them after it.
void TdsCatalog::syncWithFileLocked() const
{
    if (!databasesFile_.empty()) {
        std::vector<TdsCatalogDatabase> listed;
        for (const std::string& name : namesIn(databasesFile_)) {
            auto known = findLocked(name);
            listed.push_back(known != databases_.end() ? *known : made(name, 360, std::nullopt));
        }
        databases_ = std::move(listed);
    }
    for (const auto& [name, state] : startStates_)
        if (findLocked(name) == databases_.end())
            databases_.push_back(made(name, 360, std::nullopt));
}

std::vector<TdsCatalogDatabase>::iterator TdsCatalog::findLocked(const std::string& name) const
{
    return std::find_if(databases_.begin(), databases_.end(),
                        [&](const TdsCatalogDatabase& database) { return TdsNames::same(database.name, name); });
}

std::vector<TdsCatalogDatabase> TdsCatalog::databases() const
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    return databases_;
}

std::optional<TdsCatalogDatabase> TdsCatalog::findDatabase(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    auto found = findLocked(name);
    if (found == databases_.end())
        return std::nullopt;
    return *found;
}

bool TdsCatalog::changeDatabase(const std::string& name, const std::function<void(TdsCatalogDatabase&)>& change)
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    auto found = findLocked(name);
    if (found == databases_.end())
        return false;
    change(*found);
    if (found->id == 3)
        modelRecovery_ = found->recoveryModel;
    return true;
}

bool TdsCatalog::createDatabase(const std::string& name, std::int32_t sourceDatabaseId)
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    if (findLocked(name) != databases_.end())
        return false;
    TdsCatalogDatabase database = made(name, 360, std::nullopt);
    database.sourceDatabaseId = sourceDatabaseId;
    databases_.push_back(database);
    return true;
}

bool TdsCatalog::dropDatabase(const std::string& name)
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    auto found = findLocked(name);
    if (found == databases_.end())
        return false;
    databases_.erase(found);
    return true;
}

bool TdsCatalog::setRecoveryModel(const std::string& name, TdsRecoveryModel model)
{
    return changeDatabase(name, [&](TdsCatalogDatabase& database) {
        database.recoveryModel = model;
        if (model == TdsRecoveryModel::Simple) {
            database.logChainLsn.reset();
            database.logChainBegun = false;
        }
    });
}

void TdsCatalog::putDatabase(TdsCatalogDatabase database)
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    auto found = findLocked(database.name);
    if (found != databases_.end()) {
        database.id = found->id;
        *found = std::move(database);
        return;
    }
    database.id = nextDatabaseId_++;
    databases_.push_back(std::move(database));
}

std::optional<std::string> TdsCatalog::fileOwner(const std::string& physicalName, const std::string& except) const
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    for (const TdsCatalogDatabase& database : databases_)
        for (const TdsDatabaseFile& file : database.files)
            if (file.physicalName == physicalName && !TdsNames::same(database.name, except))
                return database.name;
    return std::nullopt;
}

void TdsCatalog::addRestore(TdsRestoreRecord record)
{
    std::lock_guard lock(mutex_);
    record.id = static_cast<std::int32_t>(restores_.size()) + 1;
    restores_.push_back(std::move(record));
}

std::vector<TdsRestoreRecord> TdsCatalog::restores() const
{
    std::lock_guard lock(mutex_);
    return restores_;
}

TdsRecoveryModel TdsCatalog::modelRecoveryModel() const
{
    std::lock_guard lock(mutex_);
    return modelRecovery_;
}

// A backup writes a checkpoint and a few log records of its own.
TdsCatalog::BackupRefusal TdsCatalog::planBackup(const std::string& name, char type, bool copyOnly,
                                                 TdsBackupSet& plan) const
{
    std::lock_guard lock(mutex_);
    syncWithFileLocked();
    auto found = findLocked(name);
    if (found == databases_.end())
        return BackupRefusal::None;
    const TdsCatalogDatabase& database = *found;
    if (type != 'D' && database.id == 1)
        return BackupRefusal::MasterNotFull;
    if (type == 'L' && database.recoveryModel == TdsRecoveryModel::Simple)
        return BackupRefusal::LogInSimple;
    if (type == 'L' && !database.logChainLsn)
        return BackupRefusal::NoLogChain;
    if (type == 'I' && !database.differentialBaseLsn)
        return BackupRefusal::NoDifferentialBase;
    plan.database = database.name;
    plan.databaseId = database.id;
    plan.type = type;
    plan.copyOnly = copyOnly;
    plan.recoveryModel = database.recoveryModel;
    plan.databaseBackupLsn = database.databaseBackupLsn;
    if (type == 'L') {
        plan.firstLsn = *database.logChainLsn;
        plan.checkpointLsn = database.checkpointLsn;
        plan.beginsLogChain = !database.logChainBegun;
    } else {
        plan.firstLsn = database.currentLsn;
        plan.checkpointLsn = database.currentLsn;
        if (type == 'I')
            plan.differentialBaseLsn = database.differentialBaseLsn;
    }
    plan.lastLsn = database.currentLsn + 3 * kBlock;
    return BackupRefusal::None;
}

TdsBackupSet TdsCatalog::commitBackup(TdsBackupSet set)
{
    {
        std::lock_guard lock(mutex_);
        auto found = findLocked(set.database);
        if (found != databases_.end()) {
            TdsCatalogDatabase& database = *found;
            const bool logKept = database.recoveryModel != TdsRecoveryModel::Simple;
            if (set.type != 'L')
                database.checkpointLsn = set.checkpointLsn;
            // The work done between this backup and the next; none after a
            // tail-log backup, which leaves the database restoring.
            database.currentLsn = set.lastLsn + (set.forceOffline ? 0 : 2 * kBlock);
            if (set.forceOffline)
                database.state = TdsDatabaseState::Restoring;
            if (set.type == 'D' && !set.copyOnly) {
                database.differentialBaseLsn = set.firstLsn;
                database.databaseBackupLsn = set.checkpointLsn;
            }
            // After a switch from SIMPLE a full or a differential backup
            // opens the log chain again; a copy-only one does not.
            if (set.type != 'L' && !set.copyOnly && logKept && !database.logChainLsn) {
                database.logChainLsn = set.firstLsn;
                database.logChainBegun = false;
            }
            if (set.type == 'L' && !set.copyOnly) {
                database.logChainLsn = set.lastLsn;
                database.logChainBegun = true;
            }
        }
    }
    return addBackupSet(set);
}

TdsBackupSet TdsCatalog::addBackupSet(TdsBackupSet set)
{
    std::lock_guard lock(mutex_);
    set.id = static_cast<std::int32_t>(backupSets_.size()) + 1;
    backupSets_.push_back(set);
    return set;
}

std::vector<TdsBackupSet> TdsCatalog::backupSets() const
{
    std::lock_guard lock(mutex_);
    return backupSets_;
}

std::optional<TdsBackupSet> TdsCatalog::latestBackup(const std::string& database, char type) const
{
    std::lock_guard lock(mutex_);
    std::optional<TdsBackupSet> latest;
    for (const TdsBackupSet& set : backupSets_)
        if (set.type == type && TdsNames::same(set.database, database) && (!latest || set.finished >= latest->finished))
            latest = set;
    return latest;
}

std::int32_t TdsCatalog::newMediaSet()
{
    std::lock_guard lock(mutex_);
    return nextMediaSet_++;
}

} // namespace quorvane::test
