#pragma once

namespace quorvane::test {

class TdsPacketChannel;
class TdsServerState;
class TdsTokenWriter;
struct TdsSessionSettings;

// What a statement runs against: the server's shared state (its catalog,
// faults and records), the connection it came on (for progress sent while it
// runs, and for a cancel), the session's settings, and the reply it adds to.
struct TdsStatementContext {
    TdsServerState& server;
    TdsPacketChannel& channel;
    TdsSessionSettings& session;
    TdsTokenWriter& reply;
};

} // namespace quorvane::test
