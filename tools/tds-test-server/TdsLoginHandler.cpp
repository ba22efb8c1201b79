#include "TdsLoginHandler.h"

#include "SqlServerMessages.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlLoginReader.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

struct LoginStatement {
    bool create = false;
    TsqlLoginChange change;
};

void apply(const TsqlLoginChange& change, TdsLogin& login)
{
    if (change.password) {
        login.password = *change.password;
        login.mustChangePassword = change.mustChange;
    }
    if (change.defaultDatabase)
        login.defaultDatabase = *change.defaultDatabase;
    if (change.defaultLanguage)
        login.defaultLanguage = *change.defaultLanguage;
}

std::optional<SqlServerMessage> problem(const LoginStatement& statement, TdsStatementContext& context)
{
    const TsqlLoginChange& change = statement.change;
    if (!context.session.sysadmin)
        return SqlServerMessages::of(15247);
    TdsLogins& logins = context.server.logins();
    if (!statement.create) {
        if (!logins.change(change.login, [&](TdsLogin& login) { apply(change, login); }))
            return SqlServerMessages::of(15151, {"alter", "login", change.login});
        return std::nullopt;
    }
    TdsLogin login;
    login.user = change.login;
    login.sysadmin = false;
    login.defaultLanguage = context.server.defaultLanguage();
    apply(change, login);
    if (!logins.add(login))
        return SqlServerMessages::of(15025, {change.login});
    return std::nullopt;
}

void run(const LoginStatement& statement, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    if (std::optional<SqlServerMessage> refused = problem(statement, context)) {
        context.reply.message(*refused);
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    context.reply.done(0, 0, 0);
}

} // namespace

bool TdsLoginHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return (cursor.peek().isWord(u"CREATE") || cursor.peek().isWord(u"ALTER")) && cursor.peekAhead(1).isWord(u"LOGIN");
}

std::unique_ptr<TdsStatement> TdsLoginHandler::read(TsqlTokenCursor& cursor) const
{
    LoginStatement statement;
    statement.create = cursor.take().isWord(u"CREATE");
    cursor.expectWord(u"LOGIN");
    statement.change = TsqlLoginReader::read(cursor);
    return std::make_unique<TdsStatementOf<LoginStatement>>(statement.create ? "CREATE LOGIN" : "ALTER LOGIN",
                                                            statement, run);
}

} // namespace quorvane::test
