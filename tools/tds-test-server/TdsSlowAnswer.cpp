#include "TdsSlowAnswer.h"

#include "TdsAttentionReceived.h"
#include "TdsPacketChannel.h"
#include "TdsProtocolError.h"
#include "TdsStatementContext.h"

#include <string>

namespace quorvane::test {

void waitOutAnswerDelay(TdsStatementContext& context, std::chrono::milliseconds delay, const char* statement)
{
    const auto due = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        if (!context.channel.waitReadable(left))
            continue;
        if (context.channel.read().type != TdsMessage::kAttention)
            throw TdsProtocolError(std::string("request sent while ") + statement + " was running");
        throw TdsAttentionReceived();
    }
}

} // namespace quorvane::test
