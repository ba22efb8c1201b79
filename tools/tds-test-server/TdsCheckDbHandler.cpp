#include "TdsCheckDbHandler.h"

#include "SqlServerMessages.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

struct CheckDb {
    std::string database; // empty: the session's
    bool quiet = false; // NO_INFOMSGS
};

void run(const CheckDb& check, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    const std::string name = check.database.empty() ? context.session.database : check.database;
    std::optional<TdsCatalogDatabase> database = context.server.findDatabase(name);
    if (!database) {
        context.reply.message(SqlServerMessages::databaseMissing(name));
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    if (database->state != TdsDatabaseState::Online) {
        context.reply.message(database->state == TdsDatabaseState::Restoring
                                  ? SqlServerMessages::databaseRestoring(database->name)
                                  : SqlServerMessages::databaseOffline(database->name));
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    if (database->damaged) {
        const std::string object = std::to_string(581577110 + database->id);
        context.reply.message(SqlServerMessages::of(8939, {object, "72057594043760640", "3"}));
        context.reply.message(SqlServerMessages::of(8989, {"0", "1", database->name}));
        context.reply.message(SqlServerMessages::of(8958, {database->name}));
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    if (!check.quiet) {
        context.reply.message(SqlServerMessages::of(8989, {"0", "0", database->name}));
        context.reply.message(SqlServerMessages::of(2528));
    }
    context.reply.done(0, 0, 0);
}

} // namespace

bool TdsCheckDbHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"DBCC") && cursor.peekAhead(1).isWord(u"CHECKDB");
}

std::unique_ptr<TdsStatement> TdsCheckDbHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectSequence({u"DBCC", u"CHECKDB"});
    CheckDb check;
    if (cursor.takeSymbol(u"(")) {
        check.database = cursor.peek().kind == TsqlToken::Kind::String ? TsqlStringLiteral::value(cursor.take())
                                                                       : cursor.expectName();
        if (cursor.takeSymbol(u","))
            cursor.expectWord(u"NOINDEX");
        cursor.expectSymbol(u")");
    }
    if (cursor.takeWord(u"WITH")) {
        do {
            if (cursor.takeWord(u"NO_INFOMSGS"))
                check.quiet = true;
            else
                cursor.expectWord(u"ALL_ERRORMSGS");
        } while (cursor.takeSymbol(u","));
    }
    return std::make_unique<TdsStatementOf<CheckDb>>("DBCC CHECKDB", check, run);
}

} // namespace quorvane::test
