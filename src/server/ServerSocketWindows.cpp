#include "server/ServerSocket.h"

#include <winsock2.h>

namespace quorvane {

// A socket that polls readable and peeks no byte has been closed by its peer;
// the peek cannot wait once the poll said there is something to read.
bool ServerSocket::closedByServer(int fd)
{
    const auto socket = static_cast<SOCKET>(fd);
    WSAPOLLFD watch{socket, POLLRDNORM, 0};
    if (WSAPoll(&watch, 1, 0) <= 0)
        return false;
    if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK) == 0;
}

} // namespace quorvane
