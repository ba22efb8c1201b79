#pragma once

#include "TsqlBackupStatement.h"

#include <optional>

namespace quorvane::test {

// One statement of a batch the test server knows how to answer.
struct TsqlStatement {
    enum class Kind {
        SetOption, // SET ...; quotedIdentifier holds a QUOTED_IDENTIFIER change
        RollbackIfTrancount, // IF @@TRANCOUNT > 0 ROLLBACK
        ExecSpDatabases, // EXEC sp_databases
        SelectRowcount, // SELECT @@ROWCOUNT
        Backup, // BACKUP DATABASE ... (always alone in its batch)
    };

    Kind kind = Kind::SetOption;
    std::optional<bool> quotedIdentifier;
    TsqlBackupStatement backup;
};

} // namespace quorvane::test
