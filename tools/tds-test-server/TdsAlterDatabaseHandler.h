#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// ALTER DATABASE <name> SET <option> [WITH ROLLBACK IMMEDIATE | NO_WAIT],
// the option one of RECOVERY FULL | SIMPLE | BULK_LOGGED (a switch to SIMPLE
// breaks the log chain), ONLINE | OFFLINE, SINGLE_USER | MULTI_USER. A
// database that does not exist: 5011, then 5069.
class TdsAlterDatabaseHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
