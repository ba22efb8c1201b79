#pragma once

#include "server/BackupKind.h"
#include "server/BackupOptions.h"
#include "server/TsqlText.h" // unicodeLiteral, which its callers write paths with

#include <string>
#include <vector>

namespace quorvane {

// The three lines of the full backup of one database to one file:
//   BACKUP DATABASE [name]
//   TO DISK = N'path'
//   WITH FORMAT;
// The name is delimited with brackets ("]" doubled) and the path quoted as
// Unicode text ("'" doubled), so any text stays exactly that name and that
// path. With `statsPercent` above 0 the last line asks the server for a
// progress report at every that many percent: "WITH FORMAT, STATS = 5;".
std::vector<std::string> backupStatementLines(const std::string& database, const std::string& path,
                                              int statsPercent = 0);

// The backup of `kind` with the options asked for. The kind's own clauses
// (see kindClauses) open the last line, the options follow in this order,
// STATS last: "WITH FORMAT, CHECKSUM, COPY_ONLY, COMPRESSION, STATS = 5;".
// CHECKSUM comes with verify: the check that follows reads the checksums
// back. A full backup with no option asked gives exactly the lines above;
// a differential one says "WITH DIFFERENTIAL, FORMAT", a log backup starts
// "BACKUP LOG [name]".
std::vector<std::string> backupStatementLines(const std::string& database, const std::string& path, BackupKind kind,
                                              const BackupOptions& options, int statsPercent = 0);

// The server's read-back of the backup in the file `path`, checking every
// page's checksum:
//   RESTORE VERIFYONLY
//   FROM DISK = N'path'
//   WITH CHECKSUM;
std::vector<std::string> verifyStatementLines(const std::string& path);

// The lines as one statement, the way it goes over the wire: joined, the
// trailing semicolon dropped, and each run of white space (line breaks
// included) outside quoted text turned into one blank. Quoted text is
// '...' ('' inside), [...] (]] inside) or "..." ("" inside) and is left as it
// is, so a name or path keeps its own blanks and line breaks.
std::string statementAsSent(const std::vector<std::string>& lines);

} // namespace quorvane
