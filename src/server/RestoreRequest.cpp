#include "server/RestoreRequest.h"

#include "server/BackupStatement.h"
#include "server/RestoreStatement.h"
#include "server/ServerMessages.h"

namespace quorvane {

RestoreRequest RestoreRequest::recoveryOf(const std::string& database)
{
    RestoreRequest request(BackupTarget(database, std::string()), BackupKind::Full);
    request.recoveryOnly_ = true;
    return request;
}

ServerStatement RestoreRequest::statement() const
{
    const std::vector<std::string> lines =
        recoveryOnly_ ? recoveryStatementLines(target_.database())
                      : restoreStatementLines(target_.database(), target_.path(), kind_, options_, progressStep_);
    return {statementAsSent(lines), serverMessage::kRestoreFinished};
}

} // namespace quorvane
