#pragma once

#include "TsqlBackupStatement.h"
#include "TsqlVerifyStatement.h"

#include <optional>
#include <string>

namespace quorvane::test {

// One statement of a batch the test server knows how to answer.
struct TsqlStatement {
    enum class Kind {
        SetOption, // SET ...; quotedIdentifier holds a QUOTED_IDENTIFIER change
        RollbackIfTrancount, // IF @@TRANCOUNT > 0 ROLLBACK
        ExecSpDatabases, // EXEC sp_databases
        SelectRowcount, // SELECT @@ROWCOUNT
        Backup, // BACKUP DATABASE ... (always alone in its batch)
        VerifyOnly, // RESTORE VERIFYONLY ... (always alone in its batch)
        SelectLastFullBackup, // the latest full backup of `database` from msdb's history
        SelectDatabaseStates, // SELECT name, state_desc FROM sys.databases
    };

    Kind kind = Kind::SetOption;
    std::optional<bool> quotedIdentifier;
    TsqlBackupStatement backup;
    TsqlVerifyStatement verify;
    std::string database; // UTF-8, of SelectLastFullBackup
};

} // namespace quorvane::test
