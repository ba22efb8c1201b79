#pragma once

#include "TdsBackupSet.h"
#include "TdsColumn.h"
#include "TdsTokenWriter.h"

#include <cstdint>
#include <string>
#include <variant>

namespace quorvane::test {

// The columns of msdb.dbo.backupset and backupmediafamily the history
// queries may name: their type, a set's value, and the key rows compare,
// group and sort by.
class TdsHistoryColumns {
public:
    using Key = std::variant<std::int64_t, std::u16string>;

    // `column` upper case, as TsqlHistoryReader gives it.
    static TdsColumn column(const std::string& column);
    static TdsTokenWriter::Value value(const std::string& column, const TdsBackupSet& set);
    static Key key(const std::string& column, const TdsBackupSet& set);
    // A literal as the column compares it: a number, or text ignoring case.
    static Key literalKey(const std::string& column, const std::string& literal);
};

} // namespace quorvane::test
