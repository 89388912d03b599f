/*
 * Serves the status record on a loopback TCP port: an accept thread takes connections and gives
 * each its own thread, which reads fixed-size requests, answers each with the current status and
 * passes any positive command to the handler. One eventfd wakes every poll on Close, which stops
 * the accept thread first and then shuts down and joins each connection. The accept thread joins
 * and closes finished connections about once a second, and at the connection limit it shuts down
 * the one heard from least recently.
 */
#include "service/status_server.h"

#include "common/status_link.h"
#include "platform/little_endian.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvex {

namespace {

enum class ReadResult { Record, Closed, Stopped, TimedOut };

using Clock = std::chrono::steady_clock;

// Reads one whole request. Its first byte must come within `idleTimeout`,
// the whole record within `recordTimeout` of the first byte. `heard` is
// called whenever bytes arrive.
template <typename Heard>
ReadResult readRecord(int fd, int stopFd, AgentStatusBytes& record, std::chrono::milliseconds idleTimeout,
                      std::chrono::milliseconds recordTimeout, Heard heard)
{
    std::size_t got = 0;
    // Until the first byte the deadline is the idle timeout; the first chunk moves it to
    // recordTimeout from then, e.g. with the defaults 10 s to start and 2 s to complete.
    Clock::time_point deadline = Clock::now() + idleTimeout;
    while (got < record.size()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return ReadResult::TimedOut;
        // The extra millisecond covers the fraction cut off by duration_cast, so poll does not
        // wake just before the deadline.
        const int ready = poll(fds, 2, static_cast<int>(left.count()) + 1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Closed;
        }
        if (ready == 0)
            return ReadResult::TimedOut;
        // The stop event is checked before data, so Close ends a read even with bytes waiting.
        if (fds[1].revents != 0)
            return ReadResult::Stopped;
        const ssize_t n = recv(fd, record.data() + got, record.size() - got, 0);
        if (n == 0)
            return ReadResult::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return ReadResult::Closed;
        }
        if (got == 0)
            deadline = Clock::now() + recordTimeout;
        got += static_cast<std::size_t>(n);
        heard();
    }
    return ReadResult::Record;
}

bool sendAll(int fd, const AgentStatusBytes& record)
{
    std::size_t sent = 0;
    while (sent < record.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; a send blocked past the 30-second
        // send timeout fails and ends the connection.
        const ssize_t n = send(fd, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::int32_t requestCommand(const AgentStatusBytes& request)
{
    return loadLittleEndian32(request.data() + agent_status_offset::kCommand);
}

} // namespace

StatusServer::StatusServer(StatusBoard& board, CommandHandler onCommand, Settings settings)
    : board_(board), onCommand_(std::move(onCommand)), settings_(settings)
{
}

StatusServer::~StatusServer()
{
    Close();
}

bool StatusServer::Open(std::string& error)
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = std::string("cannot create the status socket: ") + std::strerror(errno);
        return false;
    }
    const int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings_.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, SOMAXCONN) != 0) {
        error = "cannot open status port 127.0.0.1:" + std::to_string(settings_.port) + ": " +
                std::strerror(errno);
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        error = std::string("cannot create an event: ") + std::strerror(errno);
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void StatusServer::Close()
{
    // On a server never opened or already closed this does nothing, so the destructor may run it
    // after an explicit Close.
    if (listenFd_ < 0)
        return;
    const std::uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(connectionsMutex_);
        // The list is moved out under the lock so the joins run without holding it; the accept
        // thread has already ended, so nothing is added meanwhile.
        connections.swap(connections_);
    }
    for (auto& c : connections) {
        // shutdown wakes the connection thread's recv and the stop event its poll, so the join
        // returns.
        shutdown(c->fd, SHUT_RDWR);
        if (c->thread.joinable())
            c->thread.join();
        close(c->fd);
    }
    close(listenFd_);
    close(stopFd_);
    listenFd_ = -1;
    stopFd_ = -1;
}

std::size_t StatusServer::ActiveConnections() const
{
    std::lock_guard lock(connectionsMutex_);
    std::size_t active = 0;
    for (const auto& c : connections_)
        active += c->finished ? 0 : 1;
    return active;
}

void StatusServer::reapFinished()
{
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished) {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            close((*it)->fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

bool StatusServer::makeRoom()
{
    std::lock_guard lock(connectionsMutex_);
    std::size_t open = 0;
    Connection* silentLongest = nullptr;
    for (const auto& c : connections_) {
        if (c->finished || c->evicted)
            continue;
        ++open;
        if (!silentLongest || c->lastHeard < silentLongest->lastHeard)
            silentLongest = c.get();
    }
    // E.g. with a limit of 4 and four open connections, the one with the oldest lastHeard is shut
    // down and the new one accepted.
    if (open < settings_.maxConnections)
        return true;
    // No candidate at the limit means a limit of zero, so the new connection is refused.
    if (!silentLongest)
        return false;
    // Its thread sees the connection end and finishes; it is reaped later.
    silentLongest->evicted = true;
    shutdown(silentLongest->fd, SHUT_RDWR);
    return true;
}

void StatusServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // Wake now and then to join the threads of closed connections.
        const int ready = poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        reapFinished();
        if (ready <= 0 || (fds[0].revents & POLLIN) == 0)
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (!makeRoom()) {
            close(fd);
            continue;
        }
        timeval sendTimeout{30, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->lastHeard = Clock::now().time_since_epoch().count();
        // The connection is owned by a unique_ptr in the list, so the reference handed to its
        // thread stays valid until the entry is erased after that thread is joined.
        Connection& ref = *connection;
        std::lock_guard lock(connectionsMutex_);
        connections_.push_back(std::move(connection));
        ref.thread = std::thread([this, &ref] { serve(ref); });
    }
}

void StatusServer::serve(Connection& connection)
{
    AgentStatusBytes request{};
    const auto heard = [&connection] { connection.lastHeard = Clock::now().time_since_epoch().count(); };
    while (readRecord(connection.fd, stopFd_, request, settings_.idleTimeout, settings_.recordTimeout, heard) ==
           ReadResult::Record) {
        TAgentStatus reply;
        // The version is written into the shared record and copied in one locked step, so the
        // reply is one consistent snapshot.
        board_.Update([&](TAgentStatus& s) {
            s.version = kServiceVersionText;
            reply = s;
        });
        // The reply's command field is always zero; the request's command is acted on only after
        // the reply is sent, and only when positive.
        reply.command = 0;
        if (!sendAll(connection.fd, EncodeAgentStatus(reply)))
            break;
        const std::int32_t command = requestCommand(request);
        if (command > 0 && onCommand_)
            onCommand_(command);
    }
    shutdown(connection.fd, SHUT_RDWR);
    // finished is set last, after shutdown, so the accept thread joins and closes the descriptor
    // only once this thread is ending.
    connection.finished = true;
}

} // namespace ulvex
