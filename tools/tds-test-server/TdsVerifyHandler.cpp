#include "TdsVerifyHandler.h"

#include "TdsSessionSettings.h"
#include "TdsVerifyJob.h"
#include "TsqlTokenCursor.h"
#include "TsqlVerifyReader.h"

namespace quorvane::test {
namespace {

void run(const TsqlVerifyStatement& statement, TdsStatementContext& context)
{
    TdsVerifyJob(context.server).run(statement, context.reply);
    context.session.rowCount = 0;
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
