#pragma once

#include "TsqlSelectList.h"

#include <string>
#include <vector>

namespace quorvane::test {

// A query of msdb's backup history (backupset b, joined with
// backupmediafamily f or not): what it selects, the conditions its rows
// meet, how they group and in what order they come.
struct TsqlHistoryQuery {
    struct Condition {
        std::string column; // upper case
        std::string prefix; // B or F
        bool negated = false; // <> or !=, or NOT IN
        std::vector<std::string> values; // UTF-8 literals: one for =, several for IN
    };
    TsqlSelectList select;
    bool joined = false;
    std::vector<Condition> conditions;
    std::vector<std::string> groupBy; // upper case columns

    // The b.database_name the query asks for, if it names one.
    std::string database() const;
};

} // namespace quorvane::test
