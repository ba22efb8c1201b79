#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT @@ROWCOUNT (the rows of the session's previous statement), @@SPID
// (the session's id, as KILL takes it) or @@LANGUAGE: one row.
class TdsRowcountHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
