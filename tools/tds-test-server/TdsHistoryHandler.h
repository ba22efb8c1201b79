#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT ... FROM msdb.dbo.backupset b [JOIN msdb.dbo.backupmediafamily f
// ON ...] [WHERE ...] [GROUP BY ...] [ORDER BY ...], read by
// TsqlHistoryReader and answered from the catalog's backup sets: every
// backup this server made since it started, of every kind (type D, I, L),
// snapshot (is_snapshot) and virtual-device (device_type 7) ones too. With
// the failHistory fault it fails with 229 as for a login that cannot read
// msdb.
class TdsHistoryHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
