#include "server/BackupHistory.h"

#include "errors/DatabaseError.h"
#include "server/BackupStatement.h"
#include "server/ServerConnection.h"
#include "server/ServerDatabases.h"
#include "server/TsqlText.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>

namespace quorvane {
namespace {

// A bit column as the query gives it: "1", "0" or NULL.
bool isTrue(const std::optional<std::string>& bit) { return bit.value_or("0") == "1"; }
// Runs a read of the history; the server's refusal (no user in msdb, SELECT
// denied) leaves it unread. Anything else is no answer about the history.
bool readIfAllowed(const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const DatabaseError& e) {
        if (e.kind() != ErrorKind::ServerReport)
            throw;
        return false;
    }
}

// "YYYY-MM-DD HH:MM:SS" as seconds on a clock without time zones: both
// times compared are the server's local ones.
std::optional<std::chrono::sys_seconds> secondsOf(const std::string& time)
{
    std::tm parts{};
    std::istringstream text(time);
    text.imbue(std::locale::classic());
    text >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
    if (text.fail())
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(parts.tm_year + 1900),
                                           std::chrono::month(static_cast<unsigned>(parts.tm_mon + 1)),
                                           std::chrono::day(static_cast<unsigned>(parts.tm_mday))};
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(parts.tm_hour) + std::chrono::minutes(parts.tm_min) +
           std::chrono::seconds(parts.tm_sec);
}

} // namespace

std::string lastBackupQuery(const std::string& database, BackupKind kind)
{
    // A backup striped over several files has one row per file in
    // backupmediafamily: the first will do. Only backups a file holds count:
    // a snapshot backup (is_snapshot) and one handed to another program's
    // virtual device (device_type 7) leave nothing to restore from here.
    return "SELECT TOP (1) b.backup_finish_date, f.physical_device_name, b.is_copy_only "
           "FROM msdb.dbo.backupset AS b "
           "JOIN msdb.dbo.backupmediafamily AS f ON f.media_set_id = b.media_set_id "
           "WHERE b.database_name = " +
           unicodeLiteral(database) + " AND b.type = '" + historyType(kind) +
           "' AND b.is_snapshot = 0 AND f.device_type <> 7 ORDER BY b.backup_finish_date DESC";
}

// The latest backup of `kind` on record; `told` says whether the server
// would tell at all.
std::optional<LastBackup> latestOnRecord(ServerConnection& connection, const std::string& database, BackupKind kind,
                                         WorkMonitor& monitor, bool& told)
{
    std::vector<ServerConnection::Row> rows;
    told = readIfAllowed([&] { rows = connection.query(lastBackupQuery(database, kind), monitor); });
    if (!told || rows.empty() || rows.front().size() < 3 || !rows.front()[0])
        return std::nullopt;
    return LastBackup{*rows.front()[0], rows.front()[1].value_or(""), isTrue(rows.front()[2])};
}

std::optional<LastBackup> lastBackup(ServerConnection& connection, const std::string& database, BackupKind kind,
                                     WorkMonitor& monitor)
{
    bool told = false;
    return latestOnRecord(connection, database, kind, monitor, told);
}

const std::optional<LastBackup>& BackupHistory::latest(BackupKind kind) const
{
    if (kind == BackupKind::Differential)
        return differential;
    return kind == BackupKind::Log ? log : full;
}

bool BackupHistory::logBackupDue() const
{
    if (!told || recoveryModel.empty() || !keepsLogForBackups(recoveryModel))
        return false;
    const std::optional<std::chrono::sys_seconds> now = secondsOf(serverTime);
    if (!now)
        return false;
    if (!log)
        return true;
    const std::optional<std::chrono::sys_seconds> last = secondsOf(log->finished);
    return last && *now - *last >= std::chrono::hours(kLogBackupDueHours);
}

BackupHistory backupHistory(ServerConnection& connection, const std::string& database, WorkMonitor& monitor)
{
    BackupHistory history;
    history.log = latestOnRecord(connection, database, BackupKind::Log, monitor, history.told);
    if (history.told) {
        history.full = lastBackup(connection, database, BackupKind::Full, monitor);
        history.differential = lastBackup(connection, database, BackupKind::Differential, monitor);
    }
    readIfAllowed([&] {
        if (const std::optional<ServerDatabase> state = databaseNamed(serverDatabases(connection, monitor), database))
            history.recoveryModel = state->recoveryModel;
    });
    readIfAllowed([&] {
        const std::vector<ServerConnection::Row> rows = connection.query("SELECT GETDATE()", monitor);
        if (!rows.empty() && !rows.front().empty() && rows.front()[0])
            history.serverTime = *rows.front()[0];
    });
    return history;
}

} // namespace quorvane
