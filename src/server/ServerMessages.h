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

} // namespace quorvane::serverMessage
