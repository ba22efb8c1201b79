#pragma once

namespace quorvane {

// Exit statuses of the unattended run. Scripts test them: keep them stable.
enum class ExitStatus : int {
    Success = 0, // the server finished the backup and the connection was closed
    Failure = 1, // any failure not listed below
    TableFailed = 2, // list.srv could not be opened or read, the row found included
                     // (its password too: a refused key file or credential)
    NotFound = 3, // no saved connection has that description
    ConnectFailed = 4, // the server could not be reached or refused the login
    BackupFailed = 5, // the server refused or failed the backup, or the connection broke;
                      // or the name or path cannot be sent (refused before connecting)
    DisconnectFailed = 6, // the backup finished but closing the connection failed
    VerificationFailed = 7, // the backup was written but the server could not read it back (--verify)
    NoFullBackup = 8, // a differential or log backup had no full backup to build on (--type; without
                      // --full-if-needed)
    VerificationNotDone = 9, // the backup was written but its verification gave no verdict: the connection
                             // broke first, or the login may not verify (--verify)
    PruneFailed = 10, // the backup succeeded but its old backups could not all be deleted (--keep-days)
    RestoreFailed = 11, // --restore: refused before anything was restored (a database that exists without
                        // --replace, a system database, backups that do not join), or refused or failed
                        // by the server, or the connection broke during it
    TestRestoreFailed = 12, // --test-restore: the backup was written but could not be restored under a
                            // scratch name, or that scratch database could not be dropped
    CheckFailed = 13, // --test-restore: the restored copy failed DBCC CHECKDB
};

} // namespace quorvane
