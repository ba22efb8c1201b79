#pragma once

#include "TsqlStatement.h"

namespace quorvane::test {

class TsqlTokenCursor;

// Reads the SELECT statements the test server answers, the SELECT keyword
// already taken. Each is one fixed form (keywords and names case-insensitive,
// any whitespace and comments between tokens):
//   SELECT @@ROWCOUNT
//   SELECT TOP (1) b.backup_finish_date, f.physical_device_name
//     FROM msdb.dbo.backupset [AS] b
//     [INNER] JOIN msdb.dbo.backupmediafamily [AS] f ON f.media_set_id = b.media_set_id
//     WHERE b.database_name = <string> AND b.type = 'D'
//     ORDER BY b.backup_finish_date DESC
//   SELECT name, state_desc FROM sys.databases
// TOP 1 may stand for TOP (1), and the ON sides may be swapped; the aliases
// are b and f. Anything else throws TsqlSyntaxError.
class TsqlSelectReader {
public:
    static TsqlStatement read(TsqlTokenCursor& cursor);
};

} // namespace quorvane::test
