#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// KILL <session id>: an idle session's connection closes at once; a busy
// one's request ends with 596 at severity 21 and its connection closes.
// 6104 for the session's own id, 6106 for one that is not active, 6102 for
// a login that is not sysadmin.
class TdsKillHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
