#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SET <option>[, <option>...] ON|OFF, SET <option> <value> (TEXTSIZE n,
// DATEFORMAT dmy, LANGUAGE us_english, ...), SET TRANSACTION ISOLATION LEVEL
// ...: answered with DONE alone. QUOTED_IDENTIFIER changes how the session's
// next batches are read.
class TdsSetHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
