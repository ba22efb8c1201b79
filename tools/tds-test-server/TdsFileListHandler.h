#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// RESTORE FILELISTONLY FROM DISK = <string> [WITH FILE = n]: a row for each
// file of the backup set, with the columns SQL Server's documentation lists
// (LogicalName, PhysicalName, Type, FileGroupName, Size, MaxSize, FileID,
// ...); alone in its batch. Errors as for RESTORE HEADERONLY.
class TdsFileListHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
    bool aloneInBatch() const override { return true; }
};

} // namespace quorvane::test
