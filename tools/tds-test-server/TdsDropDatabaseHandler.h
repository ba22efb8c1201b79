#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// DROP DATABASE [IF EXISTS] <name>[, <name>...]: 3701 for a name that does
// not exist (unless IF EXISTS), 3708 for a system database. Its backup
// history stays in msdb, as on SQL Server.
class TdsDropDatabaseHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
