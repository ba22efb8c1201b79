#pragma once

#include "SqlServerMessage.h"
#include "TdsBackupFile.h"
#include "TdsStatementContext.h"

#include <optional>
#include <string>

namespace quorvane::test {

// What every RESTORE that reads a backup file checks first, in SQL Server's
// order: the login's right to read backups (CREATE DATABASE), the device
// (3201 state 2), the media (3241), the set asked for (4038).
class TdsMediaCheck {
public:
    // The file as read when it passes; otherwise the reply ends with the
    // cause and 3013 naming `statement`, and nothing comes back. `file`: the
    // set asked for; 0 for every set.
    static std::optional<TdsBackupFile::Reading> read(TdsStatementContext& context, const std::string& statement,
                                                      const std::string& path, int file);
    // Ends the reply with `cause`, then 3013 naming `statement`.
    static void fail(TdsStatementContext& context, const std::string& statement, const SqlServerMessage& cause);
};

} // namespace quorvane::test
