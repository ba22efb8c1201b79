#include "server/BackupHeaders.h"

#include "server/RestoreStatement.h"
#include "server/ServerConnection.h"

namespace quorvane {
namespace {

// BackupType: 1 database, 2 transaction log, 5 differential database; the
// others (files, filegroups, partial backups) are no whole database.
std::optional<BackupKind> kindOf(const std::string& backupType)
{
    if (backupType == "1")
        return BackupKind::Full;
    if (backupType == "2")
        return BackupKind::Log;
    if (backupType == "5")
        return BackupKind::Differential;
    return std::nullopt;
}

} // namespace

std::vector<BackupSetInFile> backupHeaders(ServerConnection& connection, const std::string& path, WorkMonitor& monitor)
{
    const ServerConnection::Table table = connection.queryTable(headerQuery(path), monitor);
    std::vector<BackupSetInFile> sets;
    for (const ServerConnection::Row& row : table.rows) {
        BackupSetInFile set;
        set.position = std::stoi(table.value(row, "Position").value_or("1"));
        set.database = table.value(row, "DatabaseName").value_or("");
        set.kind = kindOf(table.value(row, "BackupType").value_or(""));
        set.checksums = table.value(row, "HasBackupChecksums").value_or("0") == "1";
        sets.push_back(std::move(set));
    }
    return sets;
}

} // namespace quorvane
