#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT <column>[, ...] FROM sys.databases [[AS] alias] [ORDER BY ...]:
// every database of the catalog. Columns: name, database_id,
// source_database_id (a snapshot's database, else NULL), state, state_desc
// (ONLINE, OFFLINE, RESTORING), recovery_model, recovery_model_desc (FULL,
// BULK_LOGGED, SIMPLE), user_access_desc, is_read_only, create_date, and
// HAS_DBACCESS(name): 1 when the login may use the database now, else 0.
// Each may follow the alias and take a label; no WHERE.
class TdsDatabasesViewHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
