#pragma once

#include "TsqlHistoryQuery.h"

namespace quorvane::test {

class TsqlTokenCursor;

// Reads, SELECT already taken:
//   [TOP (1) | TOP 1] <items> FROM msdb.dbo.backupset [AS] b
//     [[INNER] JOIN msdb.dbo.backupmediafamily [AS] f ON f.media_set_id = b.media_set_id]
//     [WHERE <condition> [AND <condition>]...] [GROUP BY <column>[, ...]] [ORDER BY ...]
// an item a column of b or f (prefixed b. or f.) or MAX / MIN of one; a
// condition <column> = | <> | != <literal> or <column> [NOT] IN (<literal>, ...).
// The aliases are b and f; the ON sides may be swapped.
class TsqlHistoryReader {
public:
    static TsqlHistoryQuery read(TsqlTokenCursor& cursor);
    // The upper-case columns of backupset and of backupmediafamily it knows.
    static const std::vector<std::u16string_view>& setColumns();
    static const std::vector<std::u16string_view>& familyColumns();
};

} // namespace quorvane::test
