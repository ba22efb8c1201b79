#include "TdsAlterDatabaseHandler.h"

#include "SqlServerMessages.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlDatabaseChange.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

void run(const TsqlDatabaseChange& change, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    TdsCatalog& catalog = context.server.catalog();
    const std::string& name = change.databases.front();
    // A login without ALTER permission is told what one that names no
    // database is told.
    bool found = false;
    if (context.session.sysadmin && change.recoveryModel)
        found = catalog.setRecoveryModel(name, *change.recoveryModel);
    else if (context.session.sysadmin)
        found = catalog.changeDatabase(name, [&](TdsCatalogDatabase& database) {
            if (change.state)
                database.state = *change.state;
            if (change.singleUser)
                database.singleUser = *change.singleUser;
        });
    if (!found) {
        context.reply.message(SqlServerMessages::of(5011, {name}));
        context.reply.message(SqlServerMessages::of(5069));
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    context.reply.done(0, 0, 0);
}

TdsRecoveryModel recoveryModel(TsqlTokenCursor& cursor)
{
    if (cursor.takeWord(u"FULL"))
        return TdsRecoveryModel::Full;
    if (cursor.takeWord(u"SIMPLE"))
        return TdsRecoveryModel::Simple;
    cursor.expectWord(u"BULK_LOGGED");
    return TdsRecoveryModel::BulkLogged;
}

void option(TsqlTokenCursor& cursor, TsqlDatabaseChange& change)
{
    if (cursor.takeWord(u"RECOVERY"))
        change.recoveryModel = recoveryModel(cursor);
    else if (cursor.takeWord(u"ONLINE"))
        change.state = TdsDatabaseState::Online;
    else if (cursor.takeWord(u"OFFLINE"))
        change.state = TdsDatabaseState::Offline;
    else if (cursor.takeWord(u"SINGLE_USER"))
        change.singleUser = true;
    else if (cursor.takeWord(u"MULTI_USER"))
        change.singleUser = false;
    else
        cursor.fail();
}

// WITH ROLLBACK IMMEDIATE | ROLLBACK AFTER n [SECONDS] | NO_WAIT: how other
// sessions are made to leave, which no session here ever resists.
void termination(TsqlTokenCursor& cursor)
{
    if (!cursor.takeWord(u"WITH"))
        return;
    if (cursor.takeWord(u"NO_WAIT"))
        return;
    cursor.expectWord(u"ROLLBACK");
    if (cursor.takeWord(u"IMMEDIATE"))
        return;
    cursor.expectWord(u"AFTER");
    cursor.expect(TsqlToken::Kind::Number);
    cursor.takeWord(u"SECONDS");
}

} // namespace

bool TdsAlterDatabaseHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"ALTER") && cursor.peekAhead(1).isWord(u"DATABASE");
}

std::unique_ptr<TdsStatement> TdsAlterDatabaseHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectSequence({u"ALTER", u"DATABASE"});
    TsqlDatabaseChange change;
    change.databases.push_back(cursor.expectName());
    cursor.expectWord(u"SET");
    option(cursor, change);
    termination(cursor);
    return std::make_unique<TdsStatementOf<TsqlDatabaseChange>>("ALTER DATABASE", change, run);
}

} // namespace quorvane::test
