#pragma once

namespace quorvane {

// Which of its sentences a failure says, where a kind has several: a value
// refused, an operation not allowed now, a key that cannot be had, a folder
// missing. The facts each one names are listed beside it (see Failure); the
// words are ErrorText's.
enum class Problem {
    None,
    // InvalidValue
    NotAnInteger, // value: "\"<value>\" is not a valid integer"
    OutOfIntegerRange, // value, name = column
    NumberTooWide, // number, name = column, limit = digits
    TextNotUtf8, // name = column
    TextTooLong, // name = column, limit = bytes
    PasswordTooLong, // limit = the bytes of the column "pass"
    DatabaseNameNotUtf8,
    DatabaseNameHasControl, // number = the code point
    DatabaseNameTooLong, // number = its UTF-16 units, limit = the most allowed
    BackupPathNotUtf8,
    BackupPathHasControl, // number = the code point
    PathWithoutDatabaseWord, // value = the backup file as given
    DatabaseNameNotForFileName, // value = the database name, name = the character refused
    FileNameTakenInOtherCase, // value = the database refused, file = its file, name = the database
                              // whose file it is but for capitals
    CopyOnlyDifferential, // a differential backup asked to be COPY_ONLY
    BackupTypeUnknown, // value = the word given for the kind of backup
    RestoredNameNotForFileName, // value = the database restored into, name = the character refused
    StopAtInvalid, // value = the moment as given (YYYY-MM-DD HH:MM[:SS] wanted)
    StopAtWithoutHistory, // value = the moment: one backup file is restored whole
    OptionNotForJob, // name = the option, value = the option it does not go with
    KeepDaysInvalid, // value = the days as given, limit = the most days
    // DamagedTable
    RecordWithoutDeletionFlag, // number = the record
    UnlistedPastCount, // number = the records counted, limit = the records that follow, unlisted
    DamagedPastCount, // number = the records counted, limit = the damaged records that follow
    DamagedPastCountLeftOut, // the same, for a reader that shows the rows without them
    // NotAllowed
    FieldNotFound, // name = column, table
    TableNotOpen, // name = the operation refused ("move", "edit", ...), table
    NotEditing, // table
    TagNotUpdatable, // file = index, name = tag, detail = why
    LogBackupInSimpleModel, // name = the database, value = its recovery model as the server names it
    OnlyFullBackupOfMaster, // name = the database
    // NoFullBackup
    NoDifferentialBase, // the server's 3035: no full backup since which the changes are counted
    NoLogChain, // the server's 4214: no full backup that the log's chain starts from
    SystemDatabaseRestore, // name = the system database a restore was to go into
    BackupStriped, // name = the database, value = when the backup finished, number = its files
    // UnreadablePassword
    PasswordUnreadable, // name = the saved connection's description; file = the key file looked for, when
                        // there is no key at all
    KeyUnreadable, // file, systemError
    KeyNotAFile, // file
    KeyOfAnotherUser, // file
    KeyOpenToOthers, // file
    KeyDamaged, // file, limit = the bytes of a key
    CredentialUnreadable, // file, systemError
    CredentialNotAFile, // file
    CredentialDamaged, // file, limit = the bytes of a key
    KeyFolderNotMade, // file = the folder, systemError
    KeyNotMadeIn, // file = the folder, systemError
    KeyNotWritten, // file, systemError
    KeyNotStored, // file, systemError
    KeyVanished, // file
    KeySealedForAnother, // file: the system's data protection cannot open it for this user
    KeyNotSealed, // detail = the system's reason
    NoHomeFolder, // files = the environment variables that would name it
    NoApplicationDataFolder, // files = the environment variable that would name it
    NoMachineIdentity, // files = where it was looked for
    // UnreadablePassword or Unavailable
    CryptoLibraryUnavailable,
    // Unavailable
    ClientLibraryUnavailable, // name = the library, detail = the system's reason
    NoDefaultFolder, // the server names no default folder for new databases' files
    BackupNotInHistory, // name = the database, file = the backup just written: its history lacks it
    // Unavailable: a database a run over every database leaves out
    DatabaseNotOnline, // value = its state as the server names it
    DatabaseSnapshot, // a snapshot of another database: the server backs none up
    DatabaseNotAccessible, // the login may not open it (HAS_DBACCESS)
    // Unavailable: a run over every database that found none to back up
    NothingToBackUp, // number = the databases the server listed
    // VerificationNotDone
    VerificationRefused, // the login may not run the read-back (permission denied)
    // AlreadyExists
    TableExists, // file
    DatabaseExists, // name = the database a restore was to go into
    // NotFound: what a restore needs
    NoFullBackupInFile, // file = the backup file
    NoFullBackupInHistory, // name = the database, value = the moment it was to finish by ("": any)
    LogChainBroken, // name = the database, value = the LSN restored to, detail = the first LSN of
                    // the next log backup, file = that backup's file
    PointNotReached, // name = the database, value = the moment asked, detail = the latest one reached
    // TestRestoreFailed
    ScratchNotDropped, // name = the database, value = the scratch database, reports = why
    // Io
    FolderMissing, // file = the table, value = the folder it was to be made in
    NotAFolder, // file = the table, value = the folder it was to be made in
    NotAFile, // file: a folder or device where a file belongs
    // Schedules. InvalidValue:
    ScheduleNameInvalid, // value = the name, limit = the most characters (letters, digits, - and _)
    ScheduleTimeInvalid, // value = the time as given (HH:MM wanted)
    ScheduleDaysInvalid, // value = the days as given (mon,tue,... wanted), name = the word refused
    ScheduleIntervalInvalid, // value = the minutes as given, limit = the most minutes
    ScheduledWordNotUtf8, // number = the word's place in the command line (0 = the program)
    ScheduledWordHasControl, // number = the code point, limit = the word's place
    ScheduledProgramNotAbsolute, // value = the program as given
    TaskWordHasQuote, // value = the word: quorvane's own reading of its command line cannot receive one
    TaskWordHasPercent, // value = the word: Task Scheduler would expand %NAME% in it
    TaskProgramTooLong, // value = the program, limit = the most characters
    // NotFound
    ScheduleNotFound, // name = the schedule
    // AlreadyExists
    ScheduleExists, // name = the schedule, file = what holds it already
    // Unavailable: the platform's scheduler refused or could not be run
    SchedulerFailed, // name = the program run, number = its exit status, detail = what it wrote on standard error
    SchedulerNotStarted, // name = the program, systemError
};

} // namespace quorvane
