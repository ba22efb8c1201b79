#pragma once

#include "SqlServerMessage.h"
#include "TdsPacketChannel.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

struct TdsLogin7;

// One client connection from PRELOGIN to hang-up, on its own thread. The
// socket belongs to the caller; run() returns when the connection should be
// closed, whether the client left, the server dropped it, or it broke.
class TdsSession {
public:
    TdsSession(int fd, std::uint16_t spid, TdsServerState& state);

    // Never throws: whatever ends the conversation ends only this connection.
    void run() noexcept;

private:
    void converse();
    [[noreturn]] void ignoreUntilClosed();
    TdsMessage handshake();
    bool login(const TdsLogin7& request);
    void refuse(const TdsLogin7& request, const SqlServerMessage& reason);
    std::optional<SqlServerMessage> databaseRefusal(const TdsLogin7& request, const TdsLogin& account);
    void acknowledge(const TdsLogin7& request, const TdsLogin& account);
    void serve();
    void answerBatch(const TdsMessage& message);
    void endCancelledReply(const std::vector<SqlServerMessage>& messages);
    void answerAttention();
    std::u16string batchText(const std::string& payload) const;

    TdsPacketChannel channel_;
    TdsServerState& state_;
    TdsSessionSettings session_;
    TdsLoginEncryption loginEncryption_ = TdsLoginEncryption::None;
};

} // namespace quorvane::test
