#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// EXEC[UTE] sp_databases, or the procedure's name alone as the first
// statement of a batch: DATABASE_NAME, DATABASE_SIZE, REMARKS of each
// online database the login may use, in name order (none for a login with
// public's rights only), shaped as SQL Server's (the rows from a SELECT
// inside the procedure, its return status, DONEPROC).
class TdsSpDatabasesHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
