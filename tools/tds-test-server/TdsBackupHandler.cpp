#include "TdsBackupHandler.h"

#include "TdsBackupJob.h"
#include "TdsSessionSettings.h"
#include "TsqlBackupReader.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

void run(const TsqlBackupStatement& statement, TdsStatementContext& context)
{
    TdsBackupJob(context).run(statement);
    context.session.rowCount = 0;
}

} // namespace

bool TdsBackupHandler::recognises(const TsqlTokenCursor& cursor, bool) const { return cursor.peek().isWord(u"BACKUP"); }

std::unique_ptr<TdsStatement> TdsBackupHandler::read(TsqlTokenCursor& cursor) const
{
    return std::make_unique<TdsStatementOf<TsqlBackupStatement>>("BACKUP", TsqlBackupReader::read(cursor), run);
}

} // namespace quorvane::test
