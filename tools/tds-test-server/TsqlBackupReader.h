#pragma once

#include "TsqlBackupStatement.h"

#include <string_view>

namespace quorvane::test {

class TsqlTokenCursor;

// Reads a batch that must be exactly one
//   BACKUP DATABASE | LOG <name> TO DISK | VIRTUAL_DEVICE = <string> [WITH <option>[, ...]] [;]
// under T-SQL's lexical rules: keywords case-insensitive; whitespace, newlines,
// "-- ..." and (nested) "/* ... */" comments between tokens; <name> a regular
// identifier (not a reserved keyword) or delimited as [..] (with "]]" meaning
// "]") or "..." (QUOTED_IDENTIFIER ON, "" meaning "); <string> '...' or N'...'
// with '' meaning ' (a '...' path comes back as SQL Server would convert it to
// code page 1252: a character missing there as "?"). WITH options: FORMAT, NOFORMAT, INIT, NOINIT, SKIP,
// NOSKIP, COPY_ONLY, CHECKSUM, NO_CHECKSUM, COMPRESSION, NO_COMPRESSION,
// STOP_ON_ERROR, CONTINUE_AFTER_ERROR, REWIND, NOREWIND, UNLOAD, NOUNLOAD,
// DIFFERENTIAL, NORECOVERY, NO_TRUNCATE, METADATA_ONLY, STATS [= n], and NAME, DESCRIPTION, MEDIANAME, MEDIADESCRIPTION
// = <string>. Non-ASCII characters count as letters in plain names (T-SQL takes Unicode letters; this reader does not
// tell letters from other symbols beyond Latin-1 and the common punctuation blocks). Anything else throws
// TsqlSyntaxError naming the token SQL Server would name. `quotedIdentifier` is the session's QUOTED_IDENTIFIER
// setting: when off,
// "..." is a string literal rather than a name.
// Pure: no state, safe from any thread.
class TsqlBackupReader {
public:
    // Reads one BACKUP statement at `cursor`, leaving it after the options.
    static TsqlBackupStatement read(TsqlTokenCursor& cursor);
    static TsqlBackupStatement parse(std::u16string_view batch, bool quotedIdentifier = true);
    // The same for UTF-8 text; throws std::invalid_argument if it is not UTF-8.
    static TsqlBackupStatement parse(std::string_view utf8Batch, bool quotedIdentifier = true);
};

} // namespace quorvane::test
