#pragma once

#include "common/status_link.h"

#include "service/status_board.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ulvex {

// The service side of the status link: a TCP server on 127.0.0.1 with one
// thread per connection. Each connection is a strict alternation of one
// 155-byte request and one 155-byte reply. The reply is the service's status
// record with the version text filled in; a request whose command is greater
// than 0 is passed to the command handler after the reply was sent. The
// handler must return quickly: it hands the command over, it does not run it.
class StatusServer {
public:
    using CommandHandler = std::function<void(std::int32_t command)>;

    struct Settings {
        std::uint16_t port = kDefaultStatusPort;  // 0 picks a free port (see Port())
        // When every place is taken, the connection silent longest makes
        // room for a new one, so that a polling client is never locked out.
        std::size_t maxConnections = 16;
        // A connection that sends nothing for this long is closed.
        std::chrono::milliseconds idleTimeout{10000};
        // A request must be complete this long after its first byte.
        std::chrono::milliseconds recordTimeout{2000};
    };

    StatusServer(StatusBoard& board, CommandHandler onCommand, Settings settings);
    ~StatusServer();
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    // Binds and starts accepting; false with `error` set when the port cannot
    // be opened.
    bool Open(std::string& error);
    // Stops accepting, ends every connection and waits for their threads.
    void Close();

    std::uint16_t Port() const { return port_; }
    std::size_t ActiveConnections() const;

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
        std::atomic<bool> evicted{false};
        // When the client last sent something (steady clock).
        std::atomic<std::chrono::steady_clock::rep> lastHeard{0};
    };

    void acceptLoop();
    void serve(Connection& connection);
    void reapFinished();
    // Ends the connection silent longest when every place is taken; true
    // when there is a place for one more.
    bool makeRoom();

    StatusBoard& board_;
    CommandHandler onCommand_;
    Settings settings_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int stopFd_ = -1;  // eventfd, readable once Close() began
    std::thread acceptThread_;
    mutable std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace ulvex
