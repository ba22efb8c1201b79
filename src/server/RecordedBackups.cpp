#include "server/RecordedBackups.h"

#include "server/BackupStatement.h"
#include "server/ServerConnection.h"

namespace quorvane {

std::string recordedBackupsQuery(const std::string& database)
{
    // device_type 2 is a disk file; a virtual device's "file" is a name of
    // the program that took the backup, and no file of the server's.
    return "SELECT b.backup_set_id, b.type, b.is_copy_only, b.backup_finish_date, b.first_lsn, b.last_lsn, "
           "b.checkpoint_lsn, b.database_backup_lsn, f.physical_device_name "
           "FROM msdb.dbo.backupset AS b "
           "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
           "WHERE b.database_name = " +
           unicodeLiteral(database) + " AND f.device_type = 2 ORDER BY b.backup_finish_date, b.backup_set_id";
}

std::vector<RecordedBackup> recordedBackups(ServerConnection& connection, const std::string& database,
                                            WorkMonitor& monitor)
{
    std::vector<RecordedBackup> sets;
    for (const ServerConnection::Row& row : connection.query(recordedBackupsQuery(database), monitor)) {
        if (row.size() < 9 || !row[1] || row[1]->empty() || !row[3] || !row[8])
            continue;
        auto text = [&](std::size_t column) { return row[column].value_or(""); };
        sets.push_back({.setId = text(0),
                        .type = row[1]->front(),
                        .copyOnly = text(2) == "1",
                        .finished = text(3),
                        .firstLsn = text(4),
                        .lastLsn = text(5),
                        .checkpointLsn = text(6),
                        .databaseBackupLsn = text(7),
                        .file = text(8)});
    }
    return sets;
}

} // namespace quorvane
