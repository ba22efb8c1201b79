#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// BACKUP DATABASE | LOG, read by TsqlBackupReader and run by TdsBackupJob;
// alone in its batch.
class TdsBackupHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
    bool aloneInBatch() const override { return true; }
};

} // namespace quorvane::test
