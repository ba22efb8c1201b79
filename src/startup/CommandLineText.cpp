#include "startup/CommandLineText.h"

#include "errors/ErrorText.h"
#include "errors/FailureError.h"
#include "errors/Quoted.h"
#include "jobs/JobCommandLine.h"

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

// Why a run over every database leaves one out, after "skipped: ".
std::string skipReason(const Failure& failure)
{
    switch (failure.problem) {
    case Problem::DatabaseNotOnline:
        return "the server has it " + failure.value + ", not ONLINE.";
    case Problem::DatabaseSnapshot:
        return "it is a database snapshot, which the server cannot back up.";
    default:
        return "this login may not open it.";
    }
}

bool isSkip(Problem problem)
{
    return problem == Problem::DatabaseNotOnline || problem == Problem::DatabaseSnapshot ||
           problem == Problem::DatabaseNotAccessible;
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
        return "skipped: " + skipReason(failure);
    return errorText(failure);
}

std::string commandLineText(const std::exception& thrown)
{
    if (const auto* failed = dynamic_cast<const FailureError*>(&thrown))
        return commandLineText(failed->failure());
    return thrown.what();
}

} // namespace quorvane
