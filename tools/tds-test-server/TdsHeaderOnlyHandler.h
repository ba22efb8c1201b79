#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// RESTORE HEADERONLY FROM DISK = <string> [WITH FILE = n | CHECKSUM |
// NO_CHECKSUM | STOP_ON_ERROR | CONTINUE_AFTER_ERROR | ...]: a row for each
// backup set on the media, with the columns SQL Server's documentation
// lists, in its order; alone in its batch. A missing file: 3201 (state 2),
// no backup: 3241, each followed by 3013 "RESTORE HEADERONLY is terminating
// abnormally."
class TdsHeaderOnlyHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
    bool aloneInBatch() const override { return true; }
};

} // namespace quorvane::test
