#pragma once

#include "ProxyListener.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace quorvane::test {

// A TCP proxy on a loopback port in front of a server that cuts the
// connection at one chosen moment of a conversation, as a network that
// breaks would: both sides are closed there, and whatever else either side
// had to say is lost. The server's answers are passed on packet by packet
// (TDS frames each with its length), so that a cut can fall between two of
// the server's messages inside one packet.
class CuttingProxy {
public:
    // Where to cut.
    struct Cut {
        // Once the client has sent a batch holding this text (UTF-8, sent as
        // the UTF-16 of a SQL batch): that batch reaches the server, and its
        // answer never reaches the client. Empty: no such cut.
        std::string afterClientSends;
        // Once the server has sent the message (INFO or ERROR token) of this
        // number: the client gets it, in a packet that ends just after it,
        // and nothing after it. 0: no such cut.
        int afterServerMessage = 0;
    };

    // Forwards each connection to 127.0.0.1:`serverPort`, cutting the first
    // that comes to `cut`; later connections are only forwarded.
    CuttingProxy(std::uint16_t serverPort, Cut cut);
    // Stops listening, closes every connection and joins its threads.
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    // "127.0.0.1:PORT", for the client.
    std::string address() const;
    // Whether the cut was made.
    bool cut() const { return cut_.load(); }

private:
    void relay(int client, int stop);
    // Passes on the whole packets at the start of `pending`, the last one
    // cut short at the server's message when the cut falls there; answers
    // false once the cut is made (or the client has gone).
    bool passServerPackets(int client, std::string& pending);

    const std::uint16_t serverPort_;
    const Cut where_;
    std::atomic<bool> cut_{false};
    ProxyListener listener_;
};

} // namespace quorvane::test
