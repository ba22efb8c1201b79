#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT TOP (1) b.backup_finish_date, f.physical_device_name
//   FROM msdb.dbo.backupset [AS] b [INNER] JOIN msdb.dbo.backupmediafamily [AS] f
//   ON f.media_set_id = b.media_set_id
//   WHERE b.database_name = <string> AND b.type = 'D' ORDER BY b.backup_finish_date DESC
// answered from the catalog's backup sets. TOP 1 may stand for TOP (1), the
// ON sides may be swapped; the aliases are b and f. With the failHistory
// fault it fails with 229 as for a login that cannot read msdb.
class TdsHistoryHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
