#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// CREATE LOGIN <name> WITH PASSWORD = <string> [MUST_CHANGE][, ...] and
// ALTER LOGIN <name> WITH ... (TsqlLoginReader): a new login has public's
// rights only, and a default database and language as given (master,
// us_english). 15025 when CREATE names a login that exists, 15151 when
// ALTER names none, 15247 for a login that is not sysadmin.
class TdsLoginHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
