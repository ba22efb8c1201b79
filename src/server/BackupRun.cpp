#include "server/BackupRun.h"

#include "errors/DatabaseError.h"
#include "server/BackupRequest.h"
#include "server/ServerConnection.h"

namespace quorvane {
namespace {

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
    connection.executeWithoutLimit(request.statement(), monitor);
    const std::optional<VerifyRequest> verification = request.verification();
    if (!verification)
        return;
    if (verifying)
        verifying();
    verify(connection, *verification, monitor);
}

} // namespace quorvane
