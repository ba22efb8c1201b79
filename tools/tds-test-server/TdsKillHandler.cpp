#include "TdsKillHandler.h"

#include "SqlServerMessages.h"
#include "TdsPacketChannel.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

struct Kill {
    std::string spid; // as written
};

std::optional<SqlServerMessage> problem(const Kill& kill, TdsStatementContext& context)
{
    if (!context.session.sysadmin)
        return SqlServerMessages::of(6102);
    const bool small = kill.spid.size() <= 5;
    const auto spid = static_cast<std::uint16_t>(small ? std::stoul(kill.spid) : 0);
    switch (context.server.kill(spid, context.channel.spid())) {
    case TdsServerState::KillOutcome::Own:
        return SqlServerMessages::of(6104);
    case TdsServerState::KillOutcome::NotActive:
        return SqlServerMessages::of(6106, {kill.spid});
    case TdsServerState::KillOutcome::Killed:
        break;
    }
    return std::nullopt;
}

void run(const Kill& kill, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    if (std::optional<SqlServerMessage> refused = problem(kill, context)) {
        context.reply.message(*refused);
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    context.reply.done(0, 0, 0);
}

} // namespace

bool TdsKillHandler::recognises(const TsqlTokenCursor& cursor, bool) const { return cursor.peek().isWord(u"KILL"); }

std::unique_ptr<TdsStatement> TdsKillHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"KILL");
    Kill kill{ucs2ToUtf8(cursor.expect(TsqlToken::Kind::Number).text)};
    return std::make_unique<TdsStatementOf<Kill>>("KILL", kill, run);
}

} // namespace quorvane::test
