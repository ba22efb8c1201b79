#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

// What RESTORE DATABASE or RESTORE LOG asks for, or RESTORE FILELISTONLY.
struct TsqlRestoreStatement {
    bool log = false; // RESTORE LOG
    std::string database; // UTF-8; empty for FILELISTONLY
    std::string path; // FROM DISK; empty: RESTORE DATABASE <db> WITH RECOVERY alone
    int file = 1; // WITH FILE = n
    std::vector<std::pair<std::string, std::string>> moves; // MOVE logical TO physical
    bool replace = false;
    bool recovery = true; // RECOVERY (the default) or NORECOVERY
    std::optional<std::string> stopAt; // STOPAT = '<datetime>', as written
    int statsPercent = 0;
    bool checksum = false;

    std::string statementName() const { return log ? "RESTORE LOG" : "RESTORE DATABASE"; }
};

} // namespace quorvane::test
