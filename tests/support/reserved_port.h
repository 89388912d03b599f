#pragma once

#include <cstdint>

namespace ulvex::test {

// A port on 127.0.0.1 held for the lifetime of the object: bound with
// SO_REUSEADDR, never listening. While it is held, no other program can bind
// it plainly, the system hands it out neither for port 0 nor for an outgoing
// connection, and a connection to it is refused; yet a server that binds it
// with SO_REUSEADDR (as the service does with its status port) can listen on
// it. So tests running side by side never take each other's ports.
class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace ulvex::test
