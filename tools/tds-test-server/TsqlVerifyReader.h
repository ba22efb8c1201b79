#pragma once

#include "TsqlVerifyStatement.h"

#include <string_view>

namespace quorvane::test {

class TsqlTokenCursor;

// Reads a batch that must be exactly one
//   RESTORE VERIFYONLY FROM DISK = <string> [WITH <option>[, ...]] [;]
// under the lexical rules TsqlBackupReader follows; <string> '...' or N'...'.
// WITH options: CHECKSUM, NO_CHECKSUM, STOP_ON_ERROR, CONTINUE_AFTER_ERROR,
// LOADHISTORY, REWIND, NOREWIND, UNLOAD, NOUNLOAD. Anything else throws
// TsqlSyntaxError naming the token SQL Server would name. Pure.
class TsqlVerifyReader {
public:
    // Reads one RESTORE VERIFYONLY at `cursor`, leaving it after the options.
    static TsqlVerifyStatement read(TsqlTokenCursor& cursor);
    static TsqlVerifyStatement parse(std::u16string_view batch, bool quotedIdentifier = true);
};

} // namespace quorvane::test
