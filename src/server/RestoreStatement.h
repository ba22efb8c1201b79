#pragma once

#include "server/BackupKind.h"
#include "server/RestoreOptions.h"

#include <string>
#include <vector>

namespace quorvane {

// The statements of restoring a backup and of what goes with it, each as
// its lines (see statementAsSent); names delimited with brackets and texts
// quoted as Unicode, as a backup's are (see TsqlText).

// The restore of the backup set of `kind` in the file `path` into
// `database`: a full or a differential backup with RESTORE DATABASE, a log
// backup with RESTORE LOG:
//   RESTORE DATABASE [name]
//   FROM DISK = N'path'
//   WITH FILE = 1, MOVE N'logical' TO N'physical', REPLACE, NORECOVERY,
//        STOPAT = N'2026-12-14T10:30:00', CHECKSUM, STATS = 5;
// each option only when asked for, in that order, FILE always. The moment
// of STOPAT goes in ISO 8601's form, which the server reads the same
// whatever the session's language and date format.
std::vector<std::string> restoreStatementLines(const std::string& database, const std::string& path, BackupKind kind,
                                               const RestoreOptions& options, int statsPercent = 0);

// What brings a database left restoring online, as restored so far:
//   RESTORE DATABASE [name]
//   WITH RECOVERY;
std::vector<std::string> recoveryStatementLines(const std::string& database);

// The server's check of every page and structure of `database`, its
// errors alone:
//   DBCC CHECKDB ([name])
//   WITH NO_INFOMSGS;
std::vector<std::string> checkStatementLines(const std::string& database);

// DROP DATABASE [name]: the database and its files go.
std::string dropStatement(const std::string& database);

// The files of the backup set at `position` in `path`, one row each:
// RESTORE FILELISTONLY FROM DISK = N'path' WITH FILE = n.
std::string fileListQuery(const std::string& path, int position);

// The backup sets in `path`, one row each: RESTORE HEADERONLY FROM DISK =
// N'path'.
std::string headerQuery(const std::string& path);

} // namespace quorvane
