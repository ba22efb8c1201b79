#pragma once

#include "TsqlRestoreStatement.h"

namespace quorvane::test {

class TsqlTokenCursor;

// Reads
//   RESTORE DATABASE | LOG <name> [FROM DISK = <string>] [WITH <option>[, ...]]
//   RESTORE FILELISTONLY FROM DISK = <string> [WITH FILE = n, ...]
// the options FILE = n, MOVE <string> TO <string>, REPLACE, RECOVERY,
// NORECOVERY, STOPAT = <string>, STATS [= n], CHECKSUM, NO_CHECKSUM,
// STOP_ON_ERROR, CONTINUE_AFTER_ERROR, REWIND, NOREWIND, UNLOAD, NOUNLOAD.
class TsqlRestoreReader {
public:
    static TsqlRestoreStatement read(TsqlTokenCursor& cursor);
};

} // namespace quorvane::test
