#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT <columns> FROM msdb.dbo.restorehistory [AS] r [WHERE <column> =
// <literal> [AND ...]] [ORDER BY ...]: the restores this server ran.
// Columns: restore_history_id, restore_date, destination_database_name,
// user_name, backup_set_id, restore_type (D, I, L), replace, recovery,
// stop_at.
class TdsRestoreHistoryHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
