#include "errors/ErrorText.h"

#include "errors/Quoted.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quorvane {
namespace {

constexpr const char* kCryptoUnavailable = "The cryptographic library cannot be started.";

// Why a call on a file failed: the words found with it, or the system's; a
// full disk is said in plain words before the system's own.
std::string reason(const Failure& f)
{
    if (f.problem == Problem::FolderMissing)
        return "the folder " + quoted(f.value) + " does not exist";
    if (f.problem == Problem::NotAFolder)
        return quoted(f.value) + " is not a folder";
    if (f.problem == Problem::NotAFile)
        return "it is not a file";
    if (!f.detail.empty())
        return f.detail;
    if (f.diskFull())
        return std::string("the disk is full (") + std::strerror(f.systemError) + ")";
    return std::strerror(f.systemError);
}

// A schedule's unit file, or its folder.
std::string scheduleFileText(const Failure& f)
{
    const char* verb = f.step == FileStep::ReadSchedule    ? "read"
                       : f.step == FileStep::WriteSchedule ? "write"
                                                           : "remove";
    return std::string("Cannot ") + verb + " the schedule " + quoted(f.file) + ": " + reason(f) + ".";
}

std::string ioText(const Failure& f)
{
    const std::string file = quoted(f.file);
    switch (f.step) {
    case FileStep::OpenTable:
        // Followed by the system's reason when the system refused.
        if (f.systemError == 0)
            return "Unable to open file " + file;
        return "Unable to open file " + file + ": " + reason(f) + ".";
    case FileStep::CreateTable:
        return "Unable to create file " + file + ": " + reason(f);
    case FileStep::MakeTable:
        return "Cannot create the table " + file + ": " + reason(f) + ".";
    case FileStep::WriteNewTable:
        return "Unable to write file " + file;
    case FileStep::WriteFolder:
        return "Unable to write folder " + file + ": " + reason(f);
    case FileStep::WriteTable:
        return "Writing " + f.name + " to " + file + " failed: " + reason(f) + ".";
    case FileStep::ShortenTable:
        return "Shortening " + file + " failed: " + reason(f) + ".";
    case FileStep::LockTable:
        return "Locking part of the table failed: " + reason(f) + ".";
    case FileStep::OpenIndex:
        return "Cannot open the index " + file + ": " + reason(f) + ".";
    case FileStep::CreateIndex:
        return "Cannot create the index " + file + ": " + reason(f) + ".";
    case FileStep::WriteIndex:
        return "Writing the index " + file + " failed: " + reason(f) + ".";
    case FileStep::RebuildIndex:
        return "Cannot rebuild the index " + file + ": " + reason(f) + ".";
    case FileStep::FindProgram:
        return "The folder of the program cannot be determined: " + reason(f) + ".";
    case FileStep::ReadSchedule:
    case FileStep::WriteSchedule:
    case FileStep::RemoveSchedule:
        return scheduleFileText(f);
    case FileStep::None:
        break;
    }
    return file + ": " + reason(f) + ".";
}

// "DBError : [0053] : text": the number at least four digits wide.
std::string numberedLine(const char* source, int number, const std::string& text)
{
    char head[48];
    std::snprintf(head, sizeof head, "%s : [%4.4d] : ", source, number);
    return head + text;
}

std::string reportLine(const ServerReport& report)
{
    switch (report.source) {
    case ServerReport::Source::Library:
        return numberedLine("DBError", report.number, report.text);
    case ServerReport::Source::System:
        return numberedLine("OSError", report.number, report.text);
    case ServerReport::Source::Server:
        break;
    }
    return report.text;
}

// The server's numbers of the refusals that a sentence of ours explains.
constexpr int kPasswordMustChange = 18488;
constexpr int kDefaultDatabaseUnavailable = 4064;
constexpr int kSingleUserInUse = 924;

// What the server's own words leave the user to guess, in one sentence
// each: why a login or a backup device was refused, and what to do.
std::string explanation(const Failure& f)
{
    if (f.kind == ErrorKind::Login && f.serverSent(kPasswordMustChange))
        return "The server requires a new password for this login before it may log in: change it on the server "
               "(ALTER LOGIN, or SQL Server Management Studio), then save the new one in the saved connection.";
    if (f.kind == ErrorKind::Login && f.serverSent(kDefaultDatabaseUnavailable))
        return "The server cannot open this login's default database (offline, restoring, single-user or "
               "dropped), and every login opens it first: bring it back, or make master the login's default "
               "database (ALTER LOGIN ... WITH DEFAULT_DATABASE = master).";
    if (f.kind == ErrorKind::Login && f.serverSent(kSingleUserInUse))
        return "This login's default database is in single-user mode and another session holds it: log in once "
               "that session has ended or the database is MULTI_USER again, or give the login another default "
               "database.";
    if (f.backupDeviceAccessDenied())
        return "The server writes the backup file with its own service account, not with this login: that "
               "account must be allowed to write to the folder.";
    return {};
}

// One line per report, joined by CR LF as the server's own clients show
// them, and the explanation after them when there is one.
std::string reportsText(const Failure& f)
{
    if (f.reports.empty())
        return "The connection to the server failed without an explanation.";
    const std::string why = explanation(f);
    return why.empty() ? reportLines(f) : reportLines(f) + "\r\n" + why;
}

std::string connectionLostText(const Failure& f)
{
    constexpr const char* kClosed = "The server closed the connection.";
    if (f.reports.empty())
        return kClosed;
    return reportLines(f) + "\r\n" + kClosed;
}

// A backup that was written, and a read-back that gave no verdict on it.
std::string verificationNotDoneText(const Failure& f)
{
    const std::string written = "The backup of " + quoted(f.name) + " was written to " + quoted(f.file);
    if (f.problem == Problem::VerificationRefused)
        return written +
               " but is not verified: this login may not run RESTORE VERIFYONLY (it needs the CREATE DATABASE "
               "permission):\r\n" +
               reportLines(f);
    const std::string lines = f.reports.empty() ? std::string() : "\r\n" + reportLines(f);
    return written + " but its verification was not done: the connection to the server broke." + lines;
}

// What a run over every database that backed none up says.
std::string nothingToBackUpText(const Failure& f)
{
    if (f.number == 0)
        return "The server lists no database to this login, so nothing was backed up: the login may lack the "
               "right to see them (VIEW ANY DATABASE).";
    return "Nothing was backed up: none of the " + std::to_string(f.number) +
           " databases the server lists can be backed up (tempdb never is).";
}

std::string unavailableText(const Failure& f)
{
    switch (f.problem) {
    case Problem::DatabaseNotOnline:
        return "The server has the database " + f.value + ", not ONLINE.";
    case Problem::DatabaseSnapshot:
        return "The database is a snapshot of another one, which the server cannot back up.";
    case Problem::DatabaseNotAccessible:
        return "This login may not open the database.";
    case Problem::NothingToBackUp:
        return nothingToBackUpText(f);
    case Problem::ClientLibraryUnavailable:
        return "The SQL Server client library " + f.name + " cannot be loaded: " + f.detail + ".";
    case Problem::NoDefaultFolder:
        return "The server names no default folder for new databases' files (SERVERPROPERTY's "
               "InstanceDefaultDataPath, from SQL Server 2012 on): a restore under another name cannot place its "
               "files.";
    case Problem::BackupNotInHistory:
        return "The server's backup history does not list the backup of " + quoted(f.name) + " just written to " +
               quoted(f.file) + ": no old backup was deleted.";
    case Problem::CryptoLibraryUnavailable:
        return kCryptoUnavailable;
    default:
        return f.detail;
    }
}

// "Cannot read the index ...: Permission denied (it belongs to root:root,
// mode 0600)."
std::string accessDeniedText(const Failure& f)
{
    const char* action = f.step == FileStep::WriteIndex ? "Cannot write the index " : "Cannot read the index ";
    const std::string whose = f.detail.empty() ? std::string() : " (" + f.detail + ")";
    return action + quoted(f.file) + ": " + std::strerror(f.systemError) + whose + ".";
}

std::string readOnlyText(const Failure& f)
{
    if (f.step == FileStep::WriteIndex)
        return "The index " + quoted(f.file) + " is open for reading only.";
    return "The table " + (f.file.empty() ? f.name : quoted(f.file)) + " is open for reading only.";
}

std::string damagedIndexText(const Failure& f)
{
    if (!f.name.empty())
        return "The index " + quoted(f.file) + " no longer holds the tag " + f.name + ".";
    return "Damaged index " + quoted(f.file) + ": " + f.detail + ".";
}

// What a key file that cannot be used asks of the user, when no more
// particular mend applies.
constexpr const char* kNewKeyAdvice = "remove it so that a new key is made, then enter the saved passwords again.";

std::string codePointName(std::int64_t point)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
    return name;
}

std::string bytesFit(std::size_t limit) { return limit == 1 ? "1 byte fits" : std::to_string(limit) + " bytes fit"; }

std::string orList(const std::vector<std::string>& files)
{
    std::string text;
    for (const auto& file : files)
        text += (text.empty() ? "" : " or ") + file;
    return text;
}

// What is wrong with a table's structure: in words found with it, or about
// its records.
std::string damagedTableText(const Failure& f)
{
    const std::string counted =
        "its header counts " + std::to_string(f.number) + " records, but " + std::to_string(f.limit) + " more follow ";
    std::string what;
    switch (f.problem) {
    case Problem::RecordWithoutDeletionFlag:
        what = "record " + std::to_string(f.number) + " does not start with a deletion flag";
        break;
    case Problem::UnlistedPastCount:
        what = counted + "that its index does not list; nothing was changed";
        break;
    case Problem::DamagedPastCount:
        what = counted + "that are damaged; nothing was changed";
        break;
    case Problem::DamagedPastCountLeftOut:
        what = counted + "that are damaged; they are left out";
        break;
    default:
        what = f.detail;
        break;
    }
    return "Damaged table " + quoted(f.file) + ": " + what + ".";
}

std::string invalidValueText(const Failure& f)
{
    switch (f.problem) {
    case Problem::NotAnInteger:
        return quoted(f.value) + " is not a valid integer";
    case Problem::OutOfIntegerRange:
        return "The value " + quoted(f.value) + " of the column " + quoted(f.name) +
               " is out of range for a 32-bit integer.";
    case Problem::NumberTooWide:
        return "The value " + std::to_string(f.number) + " does not fit the column " + quoted(f.name) + " (" +
               std::to_string(f.limit) + " digits).";
    case Problem::TextNotUtf8:
        return "The text for " + quoted(f.name) + " is not valid UTF-8.";
    case Problem::TextTooLong:
        // Non-ASCII letters take two to four bytes, so the limit is in bytes.
        return "The text for " + quoted(f.name) + " is too long: at most " + bytesFit(f.limit) + ".";
    case Problem::PasswordTooLong:
        return "The protected password does not fit the column \"pass\" (" + std::to_string(f.limit) +
               " bytes): the password is too long.";
    case Problem::DatabaseNameNotUtf8:
        return "The database name is not valid UTF-8.";
    case Problem::DatabaseNameHasControl:
        return "The database name holds a control character (" + codePointName(f.number) + ").";
    case Problem::DatabaseNameTooLong:
        return "The database name is " + std::to_string(f.number) + " UTF-16 units long; SQL Server allows at most " +
               std::to_string(f.limit) + ".";
    case Problem::BackupPathNotUtf8:
        return "The backup file's path is not valid UTF-8.";
    case Problem::BackupPathHasControl:
        return "The backup file's path holds a control character (" + codePointName(f.number) + ").";
    case Problem::PathWithoutDatabaseWord:
        return "The backup file of every database must contain {database}, so that each is written to a file of "
               "its own: " +
               quoted(f.value) + " does not.";
    case Problem::FileNameTakenInOtherCase:
        return "The backup file " + quoted(f.file) + " of " + quoted(f.value) + " is the file of " + quoted(f.name) +
               " but for capitals, which a Windows server does not tell apart: it is not backed up, so that one "
               "backup does not overwrite the other.";
    case Problem::DatabaseNameNotForFileName:
        return "The database name " + quoted(f.value) + " cannot stand in a file name for {database}: it holds " +
               quoted(f.name) + ".";
    case Problem::CopyOnlyDifferential:
        // The server itself would take the differential backup and ignore
        // COPY_ONLY: what was asked for is not what it would do.
        return "COPY_ONLY applies to full and log backups only: a differential backup cannot be copy-only.";
    case Problem::BackupTypeUnknown:
        return "The kind of backup is full, differential or log, not " + quoted(f.value) + ".";
    case Problem::RestoredNameNotForFileName:
        return "The database name " + quoted(f.value) + " cannot stand in the names of its files: it holds " +
               quoted(f.name) + ".";
    case Problem::StopAtInvalid:
        return "The moment " + quoted(f.value) + " is not a date and time of the form YYYY-MM-DD HH:MM[:SS].";
    case Problem::StopAtWithoutHistory:
        return "A moment to stop at (" + f.value +
               ") needs the log backups of the server's history: one backup file is restored whole.";
    case Problem::OptionNotForJob:
        return "The option " + f.name + " does not go with " + f.value + ".";
    case Problem::KeepDaysInvalid:
        return "The days to keep old backups must be a whole number from 1 to " + std::to_string(f.limit) + ", not " +
               quoted(f.value) + ".";
    default:
        return f.detail;
    }
}

std::string notAllowedText(const Failure& f)
{
    switch (f.problem) {
    case Problem::FieldNotFound:
        return f.table + " : Field not found : " + quoted(f.name);
    case Problem::TableNotOpen:
        return "Cannot " + f.name + ": the table " + f.table + " is not open.";
    case Problem::NotEditing:
        return "Operation not allowed, dataset " + quoted(f.table) + " is not in an edit or insert state.";
    case Problem::TagNotUpdatable:
        return "The tag " + f.name + " of the index " + quoted(f.file) + " cannot be updated here: " + f.detail + ".";
    case Problem::LogBackupInSimpleModel:
        return "The log of " + quoted(f.name) + " cannot be backed up: the database is in the " + f.value +
               " recovery model, which keeps no log for backups.";
    case Problem::OnlyFullBackupOfMaster:
        return "Only full backups can be taken of " + quoted(f.name) + ".";
    case Problem::SystemDatabaseRestore:
        return quoted(f.name) +
               " is a system database: master, model, msdb and tempdb are restored with the server's own tools, "
               "never here.";
    case Problem::BackupStriped:
        return "The backup of " + quoted(f.name) + " that finished at " + f.value + " is written across " +
               std::to_string(f.number) + " files, which are not restored here.";
    default:
        return f.detail;
    }
}

// A key file, or the credential the service manager hands over instead.
std::string keyText(const Failure& f, const char* holder)
{
    const std::string file = holder + quoted(f.file);
    switch (f.problem) {
    case Problem::KeyUnreadable:
    case Problem::CredentialUnreadable:
        return file + " cannot be read: " + std::strerror(f.systemError) + ".";
    case Problem::KeyNotAFile:
    case Problem::CredentialNotAFile:
        return file + " is not a regular file: put the key file itself in its place, or " + kNewKeyAdvice;
    case Problem::KeyOfAnotherUser:
        return file + " belongs to another user: if it is this user's key, give it to them with chown; otherwise " +
               kNewKeyAdvice;
    case Problem::KeyOpenToOthers:
        return file + " can be read or changed by other users: make it its owner's alone with chmod 600 " +
               quoted(f.file) + ".";
    case Problem::KeyDamaged:
    case Problem::CredentialDamaged:
        return file + " is damaged (a key is " + std::to_string(f.limit) + " bytes long): restore it, or " +
               kNewKeyAdvice;
    default:
        return file + " vanished as soon as it was made.";
    }
}

// Which full backup is missing, then what the server said.
std::string noFullBackupText(const Failure& f)
{
    const std::string missing =
        f.problem == Problem::NoLogChain
            ? "There is no full backup of " + quoted(f.name) +
                  " for a log backup to follow: none was taken yet, or none since the database was last in the "
                  "SIMPLE recovery model."
            : "There is no full backup of " + quoted(f.name) + " for a differential backup to build on.";
    return missing + "\r\n" + reportsText(f);
}

std::string unreadablePasswordText(const Failure& f)
{
    switch (f.problem) {
    case Problem::PasswordUnreadable:
        // With no key at all, entering the password again would seal it for
        // this user and lock out the one who saved it: name the key looked for.
        if (!f.file.empty())
            return "The saved password of " + quoted(f.name) + " cannot be read on this machine: its key file " +
                   quoted(f.file) +
                   " is not there. Run as the user who saved the password (with that user's home folder), whose "
                   "key it needs.";
        return "The saved password of " + quoted(f.name) + " cannot be read on this machine: enter its password again.";
    case Problem::KeyUnreadable:
    case Problem::KeyNotAFile:
    case Problem::KeyOfAnotherUser:
    case Problem::KeyOpenToOthers:
    case Problem::KeyDamaged:
    case Problem::KeyVanished:
        return keyText(f, "The key file ");
    case Problem::KeySealedForAnother:
        return "The key file " + quoted(f.file) +
               " is protected for another Windows user or machine: sign in as that user, or " + kNewKeyAdvice;
    case Problem::KeyNotSealed:
        return "The key of the saved passwords cannot be protected for this Windows user: " + f.detail + ".";
    case Problem::CredentialUnreadable:
    case Problem::CredentialNotAFile:
    case Problem::CredentialDamaged:
        return keyText(f, "The credential ");
    case Problem::KeyFolderNotMade:
        return "The folder " + quoted(f.file) +
               " for the key of the saved passwords cannot be made: " + std::strerror(f.systemError) + ".";
    case Problem::KeyNotMadeIn:
        return "The key of the saved passwords cannot be made in " + quoted(f.file) + ": " +
               std::strerror(f.systemError) + ".";
    case Problem::KeyNotWritten:
        return "The key of the saved passwords cannot be written to " + quoted(f.file) + ": " +
               std::strerror(f.systemError) + ".";
    case Problem::KeyNotStored:
        return "The key of the saved passwords cannot be stored as " + quoted(f.file) + ": " +
               std::strerror(f.systemError) + ".";
    case Problem::NoHomeFolder:
        return "The home folder of this user is not known: set " + orList(f.files) +
               ", so that the key of the saved passwords can be kept there.";
    case Problem::NoApplicationDataFolder:
        return "The application data folder of this user (" + orList(f.files) +
               ") is not known: the key of the saved passwords cannot be kept there.";
    case Problem::NoMachineIdentity:
        return "The identity of this machine cannot be read from " + orList(f.files) +
               ": saved passwords cannot be protected or read.";
    case Problem::CryptoLibraryUnavailable:
        return kCryptoUnavailable;
    default:
        return f.detail;
    }
}

// What a restore needs and could not find; a file that is not there
// otherwise.
std::string notFoundText(const Failure& f)
{
    switch (f.problem) {
    case Problem::NoFullBackupInFile:
        return "The file " + quoted(f.file) +
               " holds no full backup of a database: a differential or a log backup is restored onto its full "
               "backup, from the server's history.";
    case Problem::NoFullBackupInHistory:
        return "The server's history holds no full backup of " + quoted(f.name) + " in a disk file" +
               (f.value.empty() ? std::string() : " that finished by " + f.value) + ".";
    case Problem::LogChainBroken:
        return "The log backups of " + quoted(f.name) + " do not join: the restore reaches LSN " + f.value +
               ", and the next log backup, in " + quoted(f.file) + ", starts at LSN " + f.detail +
               "; the one between them is not in the server's history.";
    case Problem::PointNotReached:
        return "The backups of " + quoted(f.name) + " in the server's history reach only to " + f.detail + ", not to " +
               f.value + ".";
    default:
        return "Open: file not found: " + quoted(f.file) + ".";
    }
}

} // namespace

std::string errorText(const Failure& f)
{
    switch (f.kind) {
    case ErrorKind::Busy:
        return "The table " + quoted(f.file) + " is busy: another program is using it. Nothing was changed; try again.";
    case ErrorKind::RecordLocked:
        return "Record locked.";
    case ErrorKind::RowChangedMeanwhile:
        return "The saved connection \"" + f.name + "\" was changed meanwhile by another program (it is now \"" +
               f.detail + "\"): nothing was changed.";
    case ErrorKind::RowDeletedMeanwhile:
        return "The saved connection \"" + f.name + "\" was deleted meanwhile by another program: nothing was changed.";
    case ErrorKind::ReadOnly:
        return readOnlyText(f);
    case ErrorKind::NotFound:
        return notFoundText(f);
    case ErrorKind::NotATable:
        return "Invalid DBF file.";
    case ErrorKind::DamagedTable:
        return damagedTableText(f);
    case ErrorKind::DamagedIndex:
        return damagedIndexText(f);
    case ErrorKind::TooLarge:
        return "The table " + quoted(f.file) + " is too large or damaged: " + f.detail + ".";
    case ErrorKind::Io:
        return ioText(f);
    case ErrorKind::AccessDenied:
        return accessDeniedText(f);
    case ErrorKind::ServerReport:
        return reportsText(f);
    case ErrorKind::Login:
        return reportsText(f);
    case ErrorKind::ConnectionLost:
        return connectionLostText(f);
    case ErrorKind::Cancelled:
        // Work its watcher stopped; a window that asked for the cancel says
        // so in its own words.
        return "The operation was cancelled.";
    case ErrorKind::VerificationFailed:
        return "The backup of " + quoted(f.name) + " was written to " + quoted(f.file) +
               " but its verification failed:\r\n" + reportsText(f);
    case ErrorKind::VerificationNotDone:
        return verificationNotDoneText(f);
    case ErrorKind::NoFullBackup:
        return noFullBackupText(f);
    case ErrorKind::TestRestoreFailed:
        if (f.problem == Problem::ScratchNotDropped)
            return "The scratch database " + quoted(f.value) + " of the test restore of " + quoted(f.name) +
                   " could not be dropped; the next test restore of " + quoted(f.name) + " drops it:\r\n" +
                   reportsText(f);
        return "The backup of " + quoted(f.name) + " was written to " + quoted(f.file) +
               " but could not be restored under the scratch name " + quoted(f.value) + ":\r\n" + reportsText(f);
    case ErrorKind::CheckFailed:
        return "The backup of " + quoted(f.name) + " in " + quoted(f.file) +
               " was restored, but DBCC CHECKDB found the restored database damaged:\r\n" + reportsText(f);
    case ErrorKind::UnreadablePassword:
        return unreadablePasswordText(f);
    case ErrorKind::InvalidValue:
        return invalidValueText(f);
    case ErrorKind::NotAllowed:
        return notAllowedText(f);
    case ErrorKind::Unavailable:
        return unavailableText(f);
    case ErrorKind::AlreadyExists:
        if (f.problem == Problem::DatabaseExists)
            return "The database " + quoted(f.name) +
                   " exists already: a restore into it would replace it, and nothing was sent.";
        return "The table " + quoted(f.file) + " already exists; it is left as it is.";
    }
    return f.detail;
}

std::string reportLines(const Failure& f)
{
    std::string joined;
    for (const ServerReport& report : f.reports) {
        if (!joined.empty())
            joined += "\r\n";
        joined += reportLine(report);
    }
    return joined;
}

std::string errorClause(const Failure& f)
{
    std::string text = errorText(f);
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

} // namespace quorvane
