#include "TdsServerRoleHandler.h"

#include "SqlServerMessages.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlLoginChange.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

std::optional<SqlServerMessage> problem(const TsqlLoginChange& change, TdsStatementContext& context)
{
    if (!context.session.sysadmin)
        return SqlServerMessages::of(15247);
    TdsLogins& logins = context.server.logins();
    if (!change.sysadmin)
        return logins.remove(change.login)
                   ? std::nullopt
                   : std::optional(SqlServerMessages::of(15151, {"drop", "login", change.login}));
    const bool member = *change.sysadmin;
    if (!logins.change(change.login, [&](TdsLogin& login) { login.sysadmin = member; }))
        return SqlServerMessages::of(15151, {member ? "add" : "drop", "principal", change.login});
    return std::nullopt;
}

void run(const TsqlLoginChange& change, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    if (std::optional<SqlServerMessage> refused = problem(change, context)) {
        context.reply.message(*refused);
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    context.reply.done(0, 0, 0);
}

} // namespace

bool TdsServerRoleHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    const bool role = cursor.peek().isWord(u"ALTER") && cursor.peekAhead(1).isWord(u"SERVER");
    return role || (cursor.peek().isWord(u"DROP") && cursor.peekAhead(1).isWord(u"LOGIN"));
}

std::unique_ptr<TdsStatement> TdsServerRoleHandler::read(TsqlTokenCursor& cursor) const
{
    TsqlLoginChange change;
    if (cursor.takeWord(u"DROP")) {
        cursor.expectWord(u"LOGIN");
        change.login = cursor.expectName();
        return std::make_unique<TdsStatementOf<TsqlLoginChange>>("DROP LOGIN", change, run);
    }
    cursor.expectSequence({u"ALTER", u"SERVER", u"ROLE"});
    if (cursor.peek().kind == TsqlToken::Kind::QuotedIdentifier ? cursor.peek().upper() != u"SYSADMIN"
                                                                : !cursor.peek().isWord(u"SYSADMIN"))
        cursor.fail();
    cursor.take();
    change.sysadmin = cursor.takeWord(u"ADD");
    if (!*change.sysadmin)
        cursor.expectWord(u"DROP");
    cursor.expectWord(u"MEMBER");
    change.login = cursor.expectName();
    return std::make_unique<TdsStatementOf<TsqlLoginChange>>("ALTER SERVER ROLE", change, run);
}

} // namespace quorvane::test
