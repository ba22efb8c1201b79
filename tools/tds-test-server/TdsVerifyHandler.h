#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// RESTORE VERIFYONLY, read by TsqlVerifyReader and run by TdsVerifyJob;
// alone in its batch.
class TdsVerifyHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
    bool aloneInBatch() const override { return true; }
};

} // namespace quorvane::test
