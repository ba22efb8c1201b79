#include "TdsRollbackHandler.h"

#include "TdsConnectionClosed.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TsqlTokenCursor.h"

#include <variant>

namespace quorvane::test {
namespace {

void run(const std::monostate&, TdsStatementContext& context)
{
    // A session killed as the client closes it (KILL, a failover) ends
    // without an answer.
    if (context.server.faults().dropAtRollback)
        throw TdsConnectionClosed();
    context.session.rowCount = 0;
}

} // namespace

bool TdsRollbackHandler::recognises(const TsqlTokenCursor& cursor, bool) const { return cursor.peek().isWord(u"IF"); }

std::unique_ptr<TdsStatement> TdsRollbackHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"IF");
    if (cursor.peek().kind != TsqlToken::Kind::Variable || cursor.peek().upper() != u"@@TRANCOUNT")
        cursor.fail();
    cursor.take();
    cursor.expectSymbol(u">");
    if (cursor.peek().kind != TsqlToken::Kind::Number || cursor.peek().text != u"0")
        cursor.fail();
    cursor.take();
    cursor.expectWord(u"ROLLBACK");
    if (!cursor.takeWord(u"TRAN"))
        cursor.takeWord(u"TRANSACTION");
    return std::make_unique<TdsStatementOf<std::monostate>>("IF @@TRANCOUNT > 0 ROLLBACK", std::monostate{}, run);
}

} // namespace quorvane::test
