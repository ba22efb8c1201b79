#pragma once

#include "TdsServerState.h"
#include "TdsSessionSettings.h"

#include <string>
#include <string_view>

namespace quorvane::test {

class TdsPacketChannel;
class TdsTokenWriter;
class TsqlSyntaxError;

// Answers one SQL batch: parses it whole, runs its statements in order and
// returns the reply token stream. A syntax error anywhere runs nothing.
class TdsBatchExecutor {
public:
    TdsBatchExecutor(TdsServerState& state, TdsPacketChannel& channel, TdsSessionSettings& session);

    // Throws TdsAttentionReceived / TdsConnectionClosed from a running backup,
    // TdsAttentionReceived from a listing still waiting out its delay.
    std::string run(std::u16string_view batch);

private:
    static void syntaxError(const TsqlSyntaxError& error, TdsTokenWriter& reply);

    TdsServerState& state_;
    TdsPacketChannel& channel_;
    TdsSessionSettings& session_;
};

} // namespace quorvane::test
