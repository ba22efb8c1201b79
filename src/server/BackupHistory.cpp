#include "server/BackupHistory.h"

#include "errors/DatabaseError.h"
#include "server/ServerConnection.h"
#include "server/TsqlText.h"

namespace quorvane {

std::string lastBackupQuery(const std::string& database, BackupKind kind)
{
    // A backup striped over several files has one row per file in
    // backupmediafamily: the first will do.
    return "SELECT TOP (1) b.backup_finish_date, f.physical_device_name "
           "FROM msdb.dbo.backupset AS b "
           "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
           "WHERE b.database_name = " +
           unicodeLiteral(database) + " AND b.type = '" + historyType(kind) + "' ORDER BY b.backup_finish_date DESC";
}

std::optional<LastBackup> lastBackup(ServerConnection& connection, const std::string& database, BackupKind kind,
                                     WorkMonitor& monitor)
{
    std::vector<ServerConnection::Row> rows;
    try {
        rows = connection.query(lastBackupQuery(database, kind), monitor);
    } catch (const DatabaseError& e) {
        // The server's refusal (no user in msdb, SELECT denied): nothing
        // to show. Anything else is no answer about the history.
        if (e.kind() != ErrorKind::ServerReport)
            throw;
        return std::nullopt;
    }
    if (rows.empty() || rows.front().size() < 2 || !rows.front()[0])
        return std::nullopt;
    return LastBackup{*rows.front()[0], rows.front()[1].value_or("")};
}

} // namespace quorvane
