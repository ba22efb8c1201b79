#pragma once

#include <string>
#include <vector>

namespace quorvane::test {

// What a BACKUP statement asks for, with the T-SQL quoting removed.
struct TsqlBackupStatement {
    bool log = false; // BACKUP LOG rather than BACKUP DATABASE
    bool virtualDevice = false; // TO VIRTUAL_DEVICE rather than TO DISK
    std::string database; // UTF-8
    std::string path; // UTF-8, the TO DISK (or VIRTUAL_DEVICE) string
    std::vector<std::string> options; // WITH options, upper-case, in order (e.g. "FORMAT")
    // STATS = n: a progress message every n percent; STATS alone means 10,
    // as on SQL Server; 0 without STATS.
    int statsPercent = 0;

    bool hasOption(const std::string& upperName) const;
    // 'D' full, 'I' differential, 'L' log: msdb.dbo.backupset.type.
    char type() const;
    // As SQL Server names the statement in 3013 and 3014: "BACKUP LOG",
    // "BACKUP DATABASE", or "BACKUP DATABASE WITH DIFFERENTIAL" (3014 only).
    std::string statementName() const;
};

} // namespace quorvane::test
