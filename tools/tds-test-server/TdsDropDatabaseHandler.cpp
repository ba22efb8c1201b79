#include "TdsDropDatabaseHandler.h"

#include "SqlServerMessages.h"
#include "TdsNames.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlDatabaseChange.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

bool isSystem(const std::string& name)
{
    for (const char* system : {"master", "model", "msdb", "tempdb"})
        if (TdsNames::same(name, system))
            return true;
    return false;
}

// Each name is dropped in turn; one that fails does not stop the others.
void run(const TsqlDatabaseChange& change, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    bool failed = false;
    for (const std::string& name : change.databases) {
        if (isSystem(name)) {
            context.reply.message(SqlServerMessages::of(3708, {name}));
            failed = true;
        } else if ((!context.session.sysadmin || !context.server.catalog().dropDatabase(name)) && !change.ifExists) {
            context.reply.message(SqlServerMessages::of(3701, {name}));
            failed = true;
        }
    }
    context.reply.done(failed ? TdsTokenWriter::kDoneError : 0, 0, 0);
}

} // namespace

bool TdsDropDatabaseHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"DROP") && cursor.peekAhead(1).isWord(u"DATABASE");
}

std::unique_ptr<TdsStatement> TdsDropDatabaseHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectSequence({u"DROP", u"DATABASE"});
    TsqlDatabaseChange change;
    if (cursor.peek().isWord(u"IF") && cursor.peekAhead(1).isWord(u"EXISTS")) {
        cursor.take();
        cursor.take();
        change.ifExists = true;
    }
    do {
        change.databases.push_back(cursor.expectName());
    } while (cursor.takeSymbol(u","));
    return std::make_unique<TdsStatementOf<TsqlDatabaseChange>>("DROP DATABASE", change, run);
}

} // namespace quorvane::test
