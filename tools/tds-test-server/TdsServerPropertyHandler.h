#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// SELECT SERVERPROPERTY('<name>') [[AS] label][, ...]: Edition,
// ProductVersion, ServerName, InstanceDefaultDataPath, InstanceDefaultLogPath
// (the folders new databases' files go to, with a trailing separator);
// NULL for any other name, as SQL Server answers an unknown property.
class TdsServerPropertyHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
