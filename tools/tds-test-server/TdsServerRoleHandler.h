#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// ALTER SERVER ROLE [sysadmin] ADD | DROP MEMBER <login>, and DROP LOGIN
// <login>: what makes a login sysadmin, takes it back, or removes the login.
// 15151 for a login that does not exist, 15247 for a login that is not
// sysadmin. Other roles are a syntax error at their name.
class TdsServerRoleHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
