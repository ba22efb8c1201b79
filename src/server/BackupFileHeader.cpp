#include "server/BackupFileHeader.h"

#include "errors/DatabaseError.h"
#include "server/BackupStatement.h"
#include "server/ServerConnection.h"
#include "server/ServerMessages.h"

#include <algorithm>
#include <charconv>

namespace quorvane {
namespace {

// The columns of RESTORE HEADERONLY read here, by their place in the order
// SQL Server's documentation lists them (later versions only add columns at
// the end).
enum Column : std::size_t { BackupType = 2, DatabaseName = 9, FirstLsn = 13, LastLsn = 14, BackupFinishDate = 18 };

// The file is not there, or holds nothing the server reads as a backup.
bool noBackupThere(const DatabaseError& e)
{
    if (e.kind() != ErrorKind::ServerReport)
        return false;
    const auto& reports = e.failure().reports;
    return std::any_of(reports.begin(), reports.end(), [](const ServerReport& report) {
        return report.source == ServerReport::Source::Server &&
               (report.number == serverMessage::kCannotOpenBackupDevice ||
                report.number == serverMessage::kMediaFamilyIncorrectlyFormed);
    });
}

int number(const std::optional<std::string>& text)
{
    int value = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

} // namespace

std::string backupFileHeaderStatement(const std::string& path)
{
    return "RESTORE HEADERONLY FROM DISK = " + unicodeLiteral(path);
}

std::optional<std::vector<BackupSetHeader>> backupFileHeader(ServerConnection& connection, const std::string& path,
                                                             WorkMonitor& monitor)
{
    std::vector<ServerConnection::Row> rows;
    try {
        rows = connection.query(backupFileHeaderStatement(path), monitor);
    } catch (const DatabaseError& e) {
        if (!noBackupThere(e))
            throw;
        return std::nullopt;
    }
    std::vector<BackupSetHeader> sets;
    for (const ServerConnection::Row& row : rows) {
        if (row.size() <= BackupFinishDate)
            continue;
        sets.push_back({.type = number(row[BackupType]),
                        .database = row[DatabaseName].value_or(""),
                        .finished = row[BackupFinishDate].value_or(""),
                        .firstLsn = row[FirstLsn].value_or(""),
                        .lastLsn = row[LastLsn].value_or("")});
    }
    return sets;
}

} // namespace quorvane
