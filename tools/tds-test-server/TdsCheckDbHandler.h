#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// DBCC CHECKDB [( <db> | '<db>' [, NOINDEX] )] [WITH NO_INFOMSGS[,
// ALL_ERRORMSGS]]: a sound database reports 8989 "CHECKDB found 0 allocation
// errors and 0 consistency errors in database '<db>'." and 2528, both left
// out WITH NO_INFOMSGS; a damaged one (--damaged-database, or restored from
// a damaged one's backup) a consistency error 8939 at severity 16, 8989 with
// its count and 8958 whatever NO_INFOMSGS says. 911 for a database that
// does not exist.
class TdsCheckDbHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
