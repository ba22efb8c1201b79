#include "TdsSpDatabasesHandler.h"

#include "SqlServerMessages.h"
#include "TdsNames.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsSlowAnswer.h"
#include "TdsTokenWriter.h"
#include "TsqlTokenCursor.h"

#include <algorithm>
#include <chrono>
#include <variant>

namespace quorvane::test {
namespace {

bool isExec(const TsqlToken& token) { return token.isWord(u"EXEC") || token.isWord(u"EXECUTE"); }

// What the procedure reads: sys.master_files rows of online databases
// (state 0) the login may use (HAS_DBACCESS), in name order. A login
// without CREATE DATABASE, ALTER ANY DATABASE or VIEW ANY DEFINITION sees no
// rows of sys.master_files at all.
std::vector<TdsCatalogDatabase> listed(const TdsStatementContext& context)
{
    std::vector<TdsCatalogDatabase> databases;
    if (!context.session.sysadmin)
        return databases;
    for (const TdsCatalogDatabase& database : context.server.databases())
        if (database.state == TdsDatabaseState::Online && context.server.hasAccess(context.session, database))
            databases.push_back(database);
    std::stable_sort(databases.begin(), databases.end(),
                     [](const auto& a, const auto& b) { return TdsNames::before(a.name, b.name); });
    return databases;
}

void run(const std::monostate&, TdsStatementContext& context)
{
    waitOutAnswerDelay(context, context.server.faults().listingDelay, "a listing");
    TdsTokenWriter& reply = context.reply;
    // Permission is checked before the procedure starts: no rows, no
    // return status, the statement's DONE carries the error.
    if (context.server.faults().failListing) {
        reply.message(SqlServerMessages::executeDenied("sp_databases"));
        reply.done(TdsTokenWriter::kDoneError, TdsTokenWriter::kCommandExecute, 0);
        context.session.rowCount = 0;
        return;
    }
    reply.columns({
        {"DATABASE_NAME", TdsColumn::Type::NVarChar, 256, false},
        {"DATABASE_SIZE", TdsColumn::Type::IntN, 4, true},
        {"REMARKS", TdsColumn::Type::VarChar, 254, true},
    });
    const std::vector<TdsCatalogDatabase> databases = listed(context);
    for (const TdsCatalogDatabase& database : databases) {
        auto kilobytes = static_cast<std::int32_t>(std::min<std::uint64_t>(database.pages * 8ull, INT32_MAX));
        reply.row({database.name, kilobytes, std::monostate{}});
    }
    reply.doneInProc(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, databases.size());
    reply.returnStatus(0);
    reply.doneProc(0, TdsTokenWriter::kCommandExecute, 0);
    context.session.rowCount = databases.size();
}

} // namespace

bool TdsSpDatabasesHandler::recognises(const TsqlTokenCursor& cursor, bool first) const
{
    return (isExec(cursor.peek()) && cursor.peekAhead(1).isWord(u"SP_DATABASES")) ||
           (first && cursor.peek().isWord(u"SP_DATABASES"));
}

std::unique_ptr<TdsStatement> TdsSpDatabasesHandler::read(TsqlTokenCursor& cursor) const
{
    if (isExec(cursor.peek()))
        cursor.take();
    cursor.expectWord(u"SP_DATABASES");
    return std::make_unique<TdsStatementOf<std::monostate>>("EXEC sp_databases", std::monostate{}, run);
}

} // namespace quorvane::test
