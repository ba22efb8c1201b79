#include "server/BackupRequest.h"

#include "errors/DatabaseError.h"
#include "server/BackupStatement.h"
#include "server/ServerMessages.h"

namespace quorvane {

void requireOptionsFor(BackupKind kind, const BackupOptions& options)
{
    if (kind == BackupKind::Differential && options.copyOnly)
        throw DatabaseError(Failure{.kind = ErrorKind::InvalidValue, .problem = Problem::CopyOnlyDifferential});
}

ServerStatement BackupRequest::statement() const
{
    return {statementAsSent(backupStatementLines(target_.database(), target_.path(), kind_, options_, progressStep_)),
            serverMessage::kBackupFinished};
}

std::optional<VerifyRequest> BackupRequest::verification() const
{
    if (!options_.verify)
        return std::nullopt;
    return VerifyRequest(target_);
}

} // namespace quorvane
