#pragma once

#include "SqlServerMessage.h"
#include "TdsBackupFile.h"
#include "TdsServerState.h"
#include "TsqlVerifyStatement.h"

#include <optional>

namespace quorvane::test {

class TdsTokenWriter;

// Runs one RESTORE VERIFYONLY: reads the file and reports as SQL Server does,
// valid for a backup this server wrote and nobody changed since, else the
// error for a file that is missing, no backup, or damaged.
class TdsVerifyJob {
public:
    explicit TdsVerifyJob(TdsServerState& state);

    void run(const TsqlVerifyStatement& statement, TdsTokenWriter& reply);

private:
    static std::optional<SqlServerMessage> problem(const TsqlVerifyStatement& statement,
                                                   const TdsBackupFile::Reading& file);

    TdsServerState& state_;
};

} // namespace quorvane::test
