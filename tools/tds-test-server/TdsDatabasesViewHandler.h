#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT name, state_desc FROM sys.databases: every database of the catalog
// with ONLINE, OFFLINE or RESTORING.
class TdsDatabasesViewHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
