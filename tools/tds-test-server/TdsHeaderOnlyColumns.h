#pragma once

#include "TdsBackupSet.h"
#include "TdsColumn.h"
#include "TdsTokenWriter.h"

#include <string>
#include <vector>

namespace quorvane::test {

// RESTORE HEADERONLY's result set: the columns in the order SQL Server's
// documentation lists them, with their types, and one set's row.
class TdsHeaderOnlyColumns {
public:
    static const std::vector<TdsColumn>& columns();
    static std::vector<TdsTokenWriter::Value> row(const TdsBackupSet& set, const std::string& serverName);
    // BackupType: 1 database, 2 transaction log, 5 differential database.
    static std::int32_t backupType(char type);
    static std::string recoveryModelName(TdsRecoveryModel model);
};

} // namespace quorvane::test
