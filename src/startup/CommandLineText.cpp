#include "startup/CommandLineText.h"

#include "errors/ErrorText.h"
#include "errors/FailureError.h"
#include "errors/Quoted.h"
#include "jobs/JobCommandLine.h"
#include "server/TsqlText.h"

namespace quorvane {
namespace {

// FreeTDS reports a refused encryption (a server that cannot encrypt while
// freetds.conf requires it, a certificate it does not trust) as a bare
// "connection failed", with nothing from the server: say what to look at.
constexpr const char* kEncryptionHint =
    "The server took the connection but no login followed. Where freetds.conf requires encryption for this "
    "server (encryption = require), the server must be able to encrypt, and its certificate must be signed by "
    "the authority of \"ca file\" and name the server's host.";

// A server set to demand TDS 8.0 strict encryption closes the connection at
// the client's first, clear message, which FreeTDS reports in the same bare
// words.
constexpr const char* kStrictEncryptionHint =
    "A server that demands TDS 8.0 strict encryption (\"Force Strict Encryption\") refuses this program, whose "
    "client library speaks TDS 7.4 only: that setting must be off for it.";

bool isSkip(Problem problem)
{
    return problem == Problem::DatabaseNotOnline || problem == Problem::DatabaseSnapshot ||
           problem == Problem::DatabaseNotAccessible;
}

// Which full backup is missing, in a run's words.
std::string missingFullBackup(const Failure& failure)
{
    if (failure.problem == Problem::NoLogChain)
        return "no full backup for a log backup to follow (none yet, or none since the database was last in the "
               "SIMPLE recovery model)";
    return "no full backup for a differential backup to build on";
}

// The server's own lines of `failure`, one after another.
std::string serverLines(const Failure& failure)
{
    return errorText({.kind = ErrorKind::ServerReport, .reports = failure.reports});
}

} // namespace

std::string skippedText(const Failure& why)
{
    switch (why.problem) {
    case Problem::DatabaseNotOnline:
        return "skipped: the server has it " + why.value + ", not ONLINE.";
    case Problem::DatabaseSnapshot:
        return "skipped: it is a database snapshot, which the server cannot back up.";
    case Problem::DatabaseNotAccessible:
        return "skipped: this login may not open it.";
    case Problem::LogBackupInSimpleModel:
        return "skipped: it is in the " + why.value + " recovery model, which keeps no log for backups.";
    case Problem::OnlyFullBackupOfMaster:
        return "skipped: only full backups can be taken of master.";
    default:
        return "skipped: " + errorText(why);
    }
}

std::string fullInsteadText(const Failure& why) { return missingFullBackup(why) + ": taking a full backup instead."; }

namespace {

// A restore's refusals that name its options; empty for any other failure.
std::string restoreOptionsText(const Failure& failure)
{
    switch (failure.problem) {
    case Problem::DatabaseExists:
        return "The database " + quoted(failure.name) +
               " exists already, and nothing was sent: give --replace to replace it (the data it holds are lost), "
               "or restore under another name.";
    case Problem::StopAtWithoutHistory:
        return "--stop-at needs --from-history: one backup file is restored whole.";
    case Problem::OptionNotForJob:
        if (failure.value == "a backup")
            return failure.name + " is an option of a restore: it goes only with --restore.";
        return failure.name + " does not go with " + failure.value + ".";
    default:
        return {};
    }
}

} // namespace

std::string commandLineText(const Failure& failure)
{
    if (failure.noLoginFollowed())
        return errorText(failure) + "\r\n" + kEncryptionHint + "\r\n" + kStrictEncryptionHint;
    if (failure.problem == Problem::PathWithoutDatabaseWord)
        return std::string("With ") + kAllDatabases +
               " the backup file must contain {database}, so that every database is written to a file of its own: " +
               quoted(failure.value) + " does not.";
    if (isSkip(failure.problem))
        return skippedText(failure);
    if (failure.kind == ErrorKind::NoFullBackup)
        return quoted(failure.name) + " has " + missingFullBackup(failure) +
               ": take a full backup first (--type full), or add --full-if-needed.\r\n" + serverLines(failure);
    if (failure.problem == Problem::CopyOnlyDifferential)
        return "--copy-only applies to full and log backups only, not to --type differential.";
    if (failure.problem == Problem::BackupTypeUnknown)
        return "--type takes full, differential or log, not " + quoted(failure.value) + ".";
    if (const std::string restoring = restoreOptionsText(failure); !restoring.empty())
        return restoring;
    if (failure.problem == Problem::KeepDaysInvalid)
        return "--keep-days wants a whole number of days from 1 to " + std::to_string(failure.limit) + ", not " +
               quoted(failure.value) + ".";
    return errorText(failure);
}

std::string leftRestoringText(const std::string& database)
{
    return quoted(database) +
           " is left RESTORING: restore it again, or bring it online as far as it was restored "
           "with RESTORE DATABASE " +
           bracketedName(database) + " WITH RECOVERY.";
}

std::string commandLineText(const std::exception& thrown)
{
    if (const auto* failed = dynamic_cast<const FailureError*>(&thrown))
        return commandLineText(failed->failure());
    return thrown.what();
}

} // namespace quorvane
