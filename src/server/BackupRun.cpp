#include "server/BackupRun.h"

#include "errors/DatabaseError.h"
#include "server/BackupRequest.h"
#include "server/ServerConnection.h"
#include "server/ServerMessages.h"

namespace quorvane {
namespace {

// What a read-back that failed says of the backup written: the server's
// verdict on the file, or no verdict at all (the connection broke, or the
// login may not run it).
DatabaseError verificationOutcome(const VerifyRequest& request, const DatabaseError& e)
{
    Failure failed = e.failure();
    failed.name = request.target().database();
    failed.file = request.target().path();
    if (e.kind() != ErrorKind::ServerReport) {
        // Lost, or not to be had again: no word on the file.
        failed.kind = ErrorKind::VerificationNotDone;
    } else if (failed.serverSent(serverMessage::kPermissionDenied)) {
        failed.kind = ErrorKind::VerificationNotDone;
        failed.problem = Problem::VerificationRefused;
    } else {
        failed.kind = ErrorKind::VerificationFailed;
    }
    return DatabaseError(std::move(failed));
}

// Which full backup the server said is missing, if that is what it said.
Problem missingFullBackup(const Failure& failure)
{
    for (const ServerReport& report : failure.reports) {
        if (report.source != ServerReport::Source::Server)
            continue;
        if (report.number == serverMessage::kNoDifferentialBase)
            return Problem::NoDifferentialBase;
        if (report.number == serverMessage::kNoCurrentDatabaseBackup)
            return Problem::NoLogChain;
    }
    return Problem::None;
}

// A differential or log backup the server refused for want of a full
// backup is a failure of its own kind: the run may take a full one
// instead, and a script may tell it from any other.
void backUp(ServerConnection& connection, const BackupRequest& request, WorkMonitor& monitor)
{
    try {
        connection.executeWithoutLimit(request.statement(), monitor);
    } catch (const DatabaseError& e) {
        const Problem missing = e.kind() == ErrorKind::ServerReport ? missingFullBackup(e.failure()) : Problem::None;
        if (missing == Problem::None)
            throw;
        Failure failed = e.failure();
        failed.kind = ErrorKind::NoFullBackup;
        failed.problem = missing;
        failed.name = request.target().database();
        throw DatabaseError(std::move(failed));
    }
}

void verify(ServerConnection& connection, const VerifyRequest& request, WorkMonitor& monitor)
{
    try {
        connection.executeWithoutLimit(request.statement(), monitor);
    } catch (const DatabaseError& e) {
        // A cancel is the user's, and goes on as it is.
        if (e.kind() == ErrorKind::Cancelled)
            throw;
        throw verificationOutcome(request, e);
    }
}

} // namespace

void runBackup(ServerConnection& connection, const BackupRequest& request, WorkMonitor& monitor,
               const std::function<void()>& verifying)
{
    backUp(connection, request, monitor);
    const std::optional<VerifyRequest> verification = request.verification();
    if (!verification)
        return;
    if (verifying)
        verifying();
    verify(connection, *verification, monitor);
}

} // namespace quorvane
