#include "TdsCreateDatabaseHandler.h"

#include "SqlServerMessages.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlDatabaseChange.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

void failWith(TdsStatementContext& context, const SqlServerMessage& message)
{
    context.reply.message(message);
    context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
}

void run(const TsqlDatabaseChange& change, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    if (!context.session.sysadmin)
        return failWith(context, SqlServerMessages::createDatabaseDenied());
    TdsCatalog& catalog = context.server.catalog();
    std::int32_t source = 0;
    if (!change.snapshotOf.empty()) {
        std::optional<TdsCatalogDatabase> of = catalog.findDatabase(change.snapshotOf);
        if (!of)
            return failWith(context, SqlServerMessages::databaseMissing(change.snapshotOf));
        source = of->id;
    }
    if (!catalog.createDatabase(change.databases.front(), source))
        return failWith(context, SqlServerMessages::of(1801, {change.databases.front()}));
    context.reply.done(0, 0, 0);
}

// (NAME = <logical>, FILENAME = <string>): where the snapshot's sparse file goes.
void snapshotFile(TsqlTokenCursor& cursor)
{
    cursor.expectSymbol(u"(");
    cursor.expectSequence({u"NAME", u"="});
    cursor.expectName();
    cursor.expectSequence({u",", u"FILENAME", u"="});
    cursor.expect(TsqlToken::Kind::String);
    cursor.expectSymbol(u")");
}

} // namespace

bool TdsCreateDatabaseHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"CREATE") && cursor.peekAhead(1).isWord(u"DATABASE");
}

std::unique_ptr<TdsStatement> TdsCreateDatabaseHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectSequence({u"CREATE", u"DATABASE"});
    TsqlDatabaseChange change;
    change.databases.push_back(cursor.expectName());
    if (cursor.takeWord(u"ON")) {
        do {
            snapshotFile(cursor);
        } while (cursor.takeSymbol(u","));
        cursor.expectSequence({u"AS", u"SNAPSHOT", u"OF"});
        change.snapshotOf = cursor.expectName();
    }
    return std::make_unique<TdsStatementOf<TsqlDatabaseChange>>("CREATE DATABASE", change, run);
}

} // namespace quorvane::test
