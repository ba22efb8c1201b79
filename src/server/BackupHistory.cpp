#include "server/BackupHistory.h"

#include "errors/DatabaseError.h"
#include "server/ServerConnection.h"

namespace quorvane {
namespace {

// A bit column as the query gives it: "1", "0" or NULL.
bool isTrue(const std::optional<std::string>& bit) { return bit.value_or("0") == "1"; }

} // namespace

std::string lastBackupQuery(const std::string& database, BackupKind kind)
{
    std::string literal;
    for (char c : database) {
        literal += c;
        if (c == '\'')
            literal += c;
    }
    // A backup striped over several files has one row per file in
    // backupmediafamily: the first will do. Only backups a file holds count:
    // a snapshot backup (is_snapshot) and one handed to another program's
    // virtual device (device_type 7) leave nothing to restore from here.
    return "SELECT TOP (1) b.backup_finish_date, f.physical_device_name, b.is_copy_only "
           "FROM msdb.dbo.backupset AS b "
           "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
           "WHERE b.database_name = N'" +
           literal + "' AND b.type = '" + historyType(kind) +
           "' AND b.is_snapshot = 0 AND f.device_type <> 7 ORDER BY b.backup_finish_date DESC";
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
    if (rows.empty() || rows.front().size() < 3 || !rows.front()[0])
        return std::nullopt;
    return LastBackup{*rows.front()[0], rows.front()[1].value_or(""), isTrue(rows.front()[2])};
}

} // namespace quorvane
