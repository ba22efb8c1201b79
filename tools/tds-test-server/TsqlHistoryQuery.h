#pragma once

#include <string>

namespace quorvane::test {

// A query of msdb's backup history: the latest backup of one database.
struct TsqlHistoryQuery {
    std::string database; // UTF-8, the b.database_name literal
};

} // namespace quorvane::test
