#pragma once

namespace quorvane {

// The platform's part of watching the connection's socket
// (ServerSocketPosix.cpp, ServerSocketWindows.cpp).
class ServerSocket {
public:
    // Whether the server has closed the socket `fd` (DB-Library's
    // descriptor), asked without waiting: a close that already arrived.
    static bool closedByServer(int fd);
};

} // namespace quorvane
