#include "TdsProgressWait.h"

#include "SqlServerMessages.h"
#include "TdsAttentionReceived.h"
#include "TdsPacketChannel.h"
#include "TdsProtocolError.h"
#include "TdsServerState.h"
#include "TdsSessionKilled.h"
#include "TdsTokenWriter.h"

namespace quorvane::test {

TdsProgressWait::TdsProgressWait(TdsStatementContext& context, std::string statement)
    : context_(context), statement_(std::move(statement))
{
}

void TdsProgressWait::sitOut(std::chrono::milliseconds delay, int statsPercent)
{
    const auto started = std::chrono::steady_clock::now();
    int reported = 0;
    for (;;) {
        const int next = statsPercent > 0 ? reported + statsPercent : 100;
        const auto due = started + (next < 100 ? delay * next / 100 : delay);
        auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (next >= 100)
                return;
            sendProgress(next);
            reported = next;
            continue;
        }
        if (!context_.channel.waitReadable(left))
            continue;
        if (context_.server.killed(context_.channel.spid()))
            throw TdsSessionKilled();
        TdsMessage message = context_.channel.read();
        if (message.type != TdsMessage::kAttention)
            throw TdsProtocolError("request sent while a backup or a restore was running");
        throw TdsAttentionReceived({SqlServerMessages::backupAborted(), SqlServerMessages::terminating(statement_)});
    }
}

void TdsProgressWait::sendProgress(int percent)
{
    context_.reply.message(SqlServerMessages::percentProcessed(percent));
    context_.channel.sendPart(TdsMessage::kTabularResult, context_.reply.takeSoFar());
}

} // namespace quorvane::test
