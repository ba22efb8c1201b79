#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// IF @@TRANCOUNT > 0 ROLLBACK [TRAN | TRANSACTION]: what a client sends
// before it closes. No transaction is ever open here, so it does nothing;
// with the dropAtRollback fault the connection closes unanswered.
class TdsRollbackHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
