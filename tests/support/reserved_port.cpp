#include "support/reserved_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvex::test {

ReservedPort::ReservedPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A throwing constructor runs no destructor, so the socket is closed here.
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("cannot reserve a port on 127.0.0.1");
    }
    // getsockname returns the port in network byte order.
    port_ = ntohs(address.sin_port);
}

ReservedPort::~ReservedPort()
{
    ::close(fd_);
}

} // namespace ulvex::test
