#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// CREATE DATABASE <name>, or a database snapshot:
//   CREATE DATABASE <name> ON (NAME = <logical>, FILENAME = <string>)[, ...] AS SNAPSHOT OF <source>
// A new database takes the model database's recovery model; a snapshot is
// online, read-only and names its source in sys.databases.source_database_id.
// 1801 when the name is taken, 911 when the source does not exist.
class TdsCreateDatabaseHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
