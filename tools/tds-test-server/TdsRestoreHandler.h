#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// RESTORE DATABASE | LOG <db> [FROM DISK = <string>] [WITH FILE = n, MOVE
// <logical> TO <physical>, REPLACE, RECOVERY | NORECOVERY, STOPAT = <time>,
// STATS [= n]], read by TsqlRestoreReader and run by TdsRestoreJob; alone in
// its batch.
class TdsRestoreHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
    bool aloneInBatch() const override { return true; }
};

} // namespace quorvane::test
