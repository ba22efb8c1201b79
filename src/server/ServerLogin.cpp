#include "server/ServerLogin.h"

#include "connections/SavedConnection.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quorvane {

ServerLogin ServerLogin::of(SavedConnection saved)
{
    return {std::move(saved.host), saved.port, std::move(saved.user), std::move(saved.pass),
            std::move(saved.unreadablePass)};
}

namespace {

// FreeTDS names a port as "host:port"; SQL Server's own clients write
// "host,port", which saved connections may hold.
std::string inLibrarySpelling(const std::string& host)
{
    const std::size_t comma = host.rfind(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == host.size())
        return host;
    const bool portFollows = std::all_of(host.begin() + static_cast<std::ptrdiff_t>(comma) + 1, host.end(),
                                         [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!portFollows)
        return host;
    std::string name = host;
    name[comma] = ':';
    return name;
}

bool namesPortOrInstance(const std::string& host) { return host.find_first_of(":,\\") != std::string::npos; }

// FreeTDS takes a larger number modulo 65536, which would be another
// server's port: only a TCP port is handed on.
bool isTcpPort(int32_t port) { return port >= 1 && port <= 65535; }

} // namespace

std::string ServerLogin::address() const
{
    if (!isTcpPort(port) || host.empty() || namesPortOrInstance(host))
        return inLibrarySpelling(host);
    return host + ":" + std::to_string(port);
}

} // namespace quorvane
