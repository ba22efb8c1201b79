#pragma once

#include <chrono>

namespace quorvane::test {

struct TdsStatementContext;

// A statement whose answer the server holds back for `delay` (a fault a
// test sets): the connection is watched meanwhile, so that an attention
// stops the statement at once. Nothing of its answer has gone out yet, so
// SQL Server has nothing to end but the request: the attention's
// acknowledgment is the whole reply (TdsAttentionReceived is thrown for it).
// `statement` names it in the protocol error a request sent meanwhile gets.
void waitOutAnswerDelay(TdsStatementContext& context, std::chrono::milliseconds delay, const char* statement);

} // namespace quorvane::test
