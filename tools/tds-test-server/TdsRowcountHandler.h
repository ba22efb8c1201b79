#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT @@ROWCOUNT: one int row, the rows of the session's previous
// statement.
class TdsRowcountHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
