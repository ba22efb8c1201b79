#include "server/VerifyRequest.h"

#include "server/BackupStatement.h"
#include "server/ServerMessages.h"

namespace quorvane {

ServerStatement VerifyRequest::statement() const
{
    return {statementAsSent(verifyStatementLines(target_.path())), serverMessage::kBackupSetValid};
}

} // namespace quorvane
