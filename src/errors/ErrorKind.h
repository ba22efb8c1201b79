#pragma once

namespace quorvane {

// What went wrong, for the code that decides what to do about a failure; the
// user's text is made from the kind and the failure's facts (ErrorText).
enum class ErrorKind {
    Busy, // another program held the table's lock too long
    RecordLocked, // another program is editing the row
    RowChangedMeanwhile, // another program gave the row found another description
    RowDeletedMeanwhile, // another program deleted the row found
    ReadOnly, // the table or index is open for reading only
    NotFound, // the file does not exist
    NotATable, // the file is no dBase table at all
    DamagedTable, // the table's own structure does not hold together
    DamagedIndex, // the index cannot be read as one, or disagrees with the table
    TooLarge, // the table's records would not fit in memory
    Io, // a call on a file or folder failed: its errno and the file
    AccessDenied, // the system refused this user a file: errno, its owner and mode
    ServerReport, // what the server and the client library reported
    Login, // a login that failed: the reports it left
    ConnectionLost, // a call to the server failed and left no report
    UnreadablePassword, // a saved password (or its key) that cannot be undone here
    InvalidValue, // a value refused by its column or by the server's rules
    NotAllowed, // an operation the table's state, or the database's, does not allow now
    Unavailable, // something the program needs is missing on this machine
    AlreadyExists, // a file that is not to be replaced
    Cancelled, // the user stopped the work: nothing failed
    VerificationFailed, // a backup was written but the server cannot read it back: name = the
                        // database, file = the backup file, reports = the server's lines
    VerificationNotDone, // a backup was written but its read-back gave no verdict (the connection
                         // broke, or the login may not run it): the same facts as VerificationFailed
    NoFullBackup, // a differential or log backup with no full backup to build on (the server's 3035
                  // or 4214): name = the database, problem = which, reports = the server's lines
    TestRestoreFailed, // a backup was written but cannot be restored under a scratch name (or the
                       // scratch database cannot be dropped): name = the database, file = the
                       // backup file, value = the scratch database, reports = the server's lines
    CheckFailed, // a backup restored under a scratch name fails DBCC CHECKDB: name, file and
                 // value as above, reports = the check's errors
};

} // namespace quorvane
