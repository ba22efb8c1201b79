#include "server/ConsistencyCheckRequest.h"

#include "server/BackupStatement.h"
#include "server/RestoreStatement.h"

namespace quorvane {

ServerStatement ConsistencyCheckRequest::statement() const
{
    return {statementAsSent(checkStatementLines(database_)), 0};
}

} // namespace quorvane
