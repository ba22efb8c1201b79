#include "server/BackupRequest.h"

#include "server/BackupStatement.h"
#include "server/ServerMessages.h"

namespace quorvane {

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
