#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT GETDATE(): one datetime row without a column name, the server's
// local time now, the clock msdb's history is stamped with.
class TdsClockHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
