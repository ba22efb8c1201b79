#pragma once

#include <string>
#include <vector>

namespace quorvane::test {

// What a BACKUP DATABASE statement asks for, with the T-SQL quoting removed.
struct TsqlBackupStatement {
    std::string database; // UTF-8
    std::string path; // UTF-8, the TO DISK string
    std::vector<std::string> options; // WITH options, upper-case, in order (e.g. "FORMAT")
    // STATS = n: a progress message every n percent; STATS alone means 10,
    // as on SQL Server; 0 without STATS.
    int statsPercent = 0;

    bool hasOption(const std::string& upperName) const;
};

} // namespace quorvane::test
