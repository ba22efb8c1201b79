#pragma once

namespace quorvane::serverMessage {

// The numbers of SQL Server's messages that the program decides on; every
// other message is only passed on, in the server's words.

// "BACKUP DATABASE successfully processed N pages in S seconds (R MB/sec).",
// and "BACKUP LOG ..." alike: the backup is written. One that came before a
// late cancel reached the server means the backup is done all the same.
inline constexpr int kBackupFinished = 3014;

// "The backup set on file 1 is valid.": RESTORE VERIFYONLY read it all back.
inline constexpr int kBackupSetValid = 3262;

// "RESTORE DATABASE successfully processed N pages in S seconds (R
// MB/sec).", and "RESTORE LOG ..." alike: the restore is done, under the
// same number as a backup's.
inline constexpr int kRestoreFinished = 3014;

// "N percent processed.": the progress report that STATS asks for.
inline constexpr int kPercentProcessed = 3211;

// "<permission> permission denied in database '<db>'.": the login may not run
// the statement at all (RESTORE VERIFYONLY needs CREATE DATABASE).
inline constexpr int kPermissionDenied = 262;
// "Cannot perform a differential backup for database ..., because a current
// database backup does not exist. ...": no full backup for it to build on.
inline constexpr int kNoDifferentialBase = 3035;

// "BACKUP LOG cannot be performed because there is no current database
// backup.": no full backup since the log's chain began, or none since the
// database was last in the SIMPLE recovery model.
inline constexpr int kNoCurrentDatabaseBackup = 4214;
// "Cannot open backup device '<path>'. Operating system error N(...).":
// for a file about to be deleted, one that is no longer there.
inline constexpr int kCannotOpenBackupDevice = 3201;

// "The media family on device '<path>' is incorrectly formed.": the file
// holds no backup the server can read.
inline constexpr int kMediaFamilyIncorrectlyFormed = 3241;

} // namespace quorvane::serverMessage
