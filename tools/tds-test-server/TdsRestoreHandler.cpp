#include "TdsRestoreHandler.h"

#include "TdsRestoreJob.h"
#include "TdsSessionSettings.h"
#include "TsqlRestoreReader.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

void run(const TsqlRestoreStatement& statement, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    TdsRestoreJob(context).run(statement);
}

} // namespace

bool TdsRestoreHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"RESTORE") &&
           (cursor.peekAhead(1).isWord(u"DATABASE") || cursor.peekAhead(1).isWord(u"LOG"));
}

std::unique_ptr<TdsStatement> TdsRestoreHandler::read(TsqlTokenCursor& cursor) const
{
    TsqlRestoreStatement statement = TsqlRestoreReader::read(cursor);
    const std::string name = statement.statementName();
    return std::make_unique<TdsStatementOf<TsqlRestoreStatement>>(name, statement, run);
}

} // namespace quorvane::test
