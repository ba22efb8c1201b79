#include "server/BackupSets.h"

#include "server/ServerConnection.h"
#include "server/TsqlText.h"

namespace quorvane {
namespace {

BackupKind kindOf(const std::string& type)
{
    if (type == "I")
        return BackupKind::Differential;
    return type == "L" ? BackupKind::Log : BackupKind::Full;
}

BackupSetRecord recordOf(const ServerConnection::Table& table, const ServerConnection::Row& row)
{
    auto text = [&](const char* column) { return table.value(row, column).value_or(""); };
    auto lsn = [&](const char* column) { return Lsn::of(table.value(row, column)).value_or(Lsn()); };
    BackupSetRecord set;
    set.id = std::stoll(table.value(row, "backup_set_id").value_or("0"));
    set.kind = kindOf(text("type"));
    set.position = std::stoi(table.value(row, "position").value_or("1"));
    set.firstLsn = lsn("first_lsn");
    set.lastLsn = lsn("last_lsn");
    set.checkpointLsn = lsn("checkpoint_lsn");
    set.databaseBackupLsn = lsn("database_backup_lsn");
    set.started = text("backup_start_date");
    set.finished = text("backup_finish_date");
    set.copyOnly = text("is_copy_only") == "1";
    set.checksums = text("has_backup_checksums") == "1";
    return set;
}

} // namespace

std::string backupSetsQuery(const std::string& database)
{
    return "SELECT b.backup_set_id, b.type, b.position, b.first_lsn, b.last_lsn, b.checkpoint_lsn, "
           "b.database_backup_lsn, b.backup_start_date, b.backup_finish_date, b.is_copy_only, "
           "b.has_backup_checksums, f.physical_device_name "
           "FROM msdb.dbo.backupset AS b "
           "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
           "WHERE b.database_name = " +
           unicodeLiteral(database) +
           " AND b.type IN ('D', 'I', 'L') AND b.is_snapshot = 0 AND f.device_type = 2 "
           "ORDER BY b.backup_finish_date, b.backup_set_id, f.family_sequence_number";
}

// A set striped over several files has a row for each: they join into one.
std::vector<BackupSetRecord> backupSetsOf(ServerConnection& connection, const std::string& database,
                                          WorkMonitor& monitor)
{
    const ServerConnection::Table table = connection.queryTable(backupSetsQuery(database), monitor);
    std::vector<BackupSetRecord> sets;
    for (const ServerConnection::Row& row : table.rows) {
        BackupSetRecord set = recordOf(table, row);
        const std::string file = table.value(row, "physical_device_name").value_or("");
        if (sets.empty() || sets.back().id != set.id)
            sets.push_back(std::move(set));
        sets.back().files.push_back(file);
    }
    return sets;
}

} // namespace quorvane
