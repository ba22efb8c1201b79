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

} // namespace

std::string commandLineText(const Failure& failure)
{
    if (failure.noLoginFollowed())
        return errorText(failure) + "\r\n" + kEncryptionHint;
    if (failure.problem == Problem::PathWithoutDatabaseWord)
        return std::string("With ") + kAllDatabases +
               " the backup file must contain {database}, so that every database is written to a file of its own: " +
               quoted(failure.value) + " does not.";
    if (failure.problem == Problem::DatabaseNotOnline)
        return "skipped: the server has it " + failure.value + ", not ONLINE.";
    if (failure.problem == Problem::DatabaseExists)
        return "The database " + quoted(failure.name) +
               " exists already, and nothing was sent: give --replace to replace it (the data it holds are lost), "
               "or restore under another name.";
    if (failure.problem == Problem::StopAtWithoutHistory)
        return "--stop-at needs --from-history: one backup file is restored whole.";
    if (failure.problem == Problem::OptionNotForJob && failure.value == "a backup")
        return failure.name + " is an option of a restore: it goes only with --restore.";
    if (failure.problem == Problem::OptionNotForJob)
        return failure.name + " does not go with " + failure.value + ".";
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
