#include "TdsDatabasesViewHandler.h"

#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlTokenCursor.h"

#include <variant>

namespace quorvane::test {
namespace {

std::string stateDescription(TdsDatabaseState state)
{
    switch (state) {
    case TdsDatabaseState::Offline:
        return "OFFLINE";
    case TdsDatabaseState::Restoring:
        return "RESTORING";
    case TdsDatabaseState::Online:
        break;
    }
    return "ONLINE";
}

void run(const std::monostate&, TdsStatementContext& context)
{
    TdsTokenWriter& reply = context.reply;
    reply.columns({
        {"name", TdsColumn::Type::NVarChar, 256, false},
        {"state_desc", TdsColumn::Type::NVarChar, 120, true},
    });
    const std::vector<TdsCatalogDatabase> databases = context.server.databases();
    for (const TdsCatalogDatabase& database : databases)
        reply.row({database.name, stateDescription(database.state)});
    reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, databases.size());
    context.session.rowCount = databases.size();
}

} // namespace

bool TdsDatabasesViewHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"SELECT") && cursor.peekAhead(1).isWord(u"NAME");
}

std::unique_ptr<TdsStatement> TdsDatabasesViewHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectSequence({u"SELECT", u"NAME", u",", u"STATE_DESC", u"FROM", u"SYS", u".", u"DATABASES"});
    return std::make_unique<TdsStatementOf<std::monostate>>("SELECT FROM sys.databases", std::monostate{}, run);
}

} // namespace quorvane::test
