#include "server/BackupRun.h"

#include "errors/DatabaseError.h"
#include "server/BackupRequest.h"
#include "server/ServerConnection.h"
#include "server/ServerMessages.h"

namespace quorvane {
namespace {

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
        // What the server said about the file; a broken connection or a
        // cancel is no verdict on it and goes on as it is.
        if (e.kind() != ErrorKind::ServerReport)
            throw;
        Failure failed = e.failure();
        failed.kind = ErrorKind::VerificationFailed;
        failed.name = request.target().database();
        failed.file = request.target().path();
        throw DatabaseError(std::move(failed));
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
