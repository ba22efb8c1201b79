#include "TdsVerifyHandler.h"

#include "SqlServerMessages.h"
#include "TdsProgressWait.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TdsVerifyJob.h"
#include "TsqlTokenCursor.h"
#include "TsqlVerifyReader.h"

namespace quorvane::test {
namespace {

// Reading a backup's sets needs CREATE DATABASE permission.
void run(const TsqlVerifyStatement& statement, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    if (!context.session.sysadmin) {
        context.server.recordVerification({statement.path, statement.checksum, false});
        context.reply.message(SqlServerMessages::createDatabaseDenied());
        context.reply.message(SqlServerMessages::verifyTerminating());
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    // A large backup takes the server a while to read back.
    TdsProgressWait(context, "VERIFY DATABASE").sitOut(context.server.faults().verifyDelay, 0);
    TdsVerifyJob(context.server).run(statement, context.reply);
}

} // namespace

bool TdsVerifyHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"RESTORE") && cursor.peekAhead(1).isWord(u"VERIFYONLY");
}

std::unique_ptr<TdsStatement> TdsVerifyHandler::read(TsqlTokenCursor& cursor) const
{
    return std::make_unique<TdsStatementOf<TsqlVerifyStatement>>("RESTORE VERIFYONLY", TsqlVerifyReader::read(cursor),
                                                                 run);
}

} // namespace quorvane::test
