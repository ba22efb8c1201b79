#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::test {

// One row of msdb.dbo.restorehistory: a restore the server ran.
struct TdsRestoreRecord {
    std::int32_t id = 0; // restore_history_id
    std::chrono::system_clock::time_point date;
    std::string destination; // destination_database_name
    std::string userName;
    std::int32_t backupSetId = 0; // the history's set restored; 0 when this server did not make it
    char type = 'D'; // D database, I differential, L log, V verify
    bool replace = false;
    bool recovery = true;
    std::optional<std::chrono::system_clock::time_point> stopAt;
};

} // namespace quorvane::test
