#pragma once

#include "SqlServerMessage.h"
#include "TdsStatementContext.h"

#include <chrono>
#include <string>

namespace quorvane::test {

// A long request's wait (a backup's or a restore's delay), as SQL Server
// works through one: every STATS percent below 100 is reported at its share
// of the delay, going out at once as the start of the reply; the connection
// is watched meanwhile, so a cancel stops the request (TdsAttentionReceived
// with 3204 and 3013 naming `statement`), a hang-up or a stop() ends the
// wait at once, and a KILL ends it with TdsSessionKilled.
class TdsProgressWait {
public:
    TdsProgressWait(TdsStatementContext& context, std::string statement);

    void sitOut(std::chrono::milliseconds delay, int statsPercent);

private:
    void sendProgress(int percent);

    TdsStatementContext& context_;
    std::string statement_;
};

} // namespace quorvane::test
