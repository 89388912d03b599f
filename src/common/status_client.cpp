/*
 * Talks to the service over TCP on the loopback address, one fixed-size request and one reply at a
 * time. Exchange sends the whole encoded request, counts one more owed reply, then reads owed
 * replies until none is left and decodes the last one. readReply keeps a partial record in
 * partial_ and partialLength_ across calls, so a reply cut off by the time-out is completed by the
 * next read. Any send or receive failure, or a close by the service, calls Disconnect, after which
 * Connect is needed again.
 */
#include "common/status_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvex {

StatusClient::StatusClient(std::chrono::milliseconds readTimeout) : readTimeout_(readTimeout) {}

StatusClient::~StatusClient()
{
    Disconnect();
}

bool StatusClient::Connect(std::uint16_t port, std::string& error)
{
    // Drops any old connection first, so the late-reply count and the partial bytes start from
    // zero.
    Disconnect();
    // SOCK_CLOEXEC keeps the socket from being inherited by programs started with exec.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " +
                std::strerror(errno);
        // Closes the failed socket and sets fd_ to -1, so Connected() returns false.
        Disconnect();
        return false;
    }
    return true;
}

void StatusClient::Disconnect()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    // A new connection owes no replies, and half a record from the old one must not be joined to
    // the next reply.
    lateReplies_ = 0;
    partialLength_ = 0;
}

bool StatusClient::readReply(AgentStatusBytes& reply, std::string& error)
{
    // An alias of the member, so the bytes already read survive a time-out return.
    std::size_t& got = partialLength_;
    // The whole reply must arrive within readTimeout_ of this call, however many pieces it comes
    // in.
    const auto deadline = std::chrono::steady_clock::now() + readTimeout_;
    while (got < partial_.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = "no reply within " + std::to_string(readTimeout_.count()) + " ms";
            return false;
        }
        pollfd fds{fd_, POLLIN, 0};
        const int ready = poll(&fds, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll time-out or any other result without data loops back, and the loop ends only
        // through the deadline check above.
        if (ready <= 0)
            continue;
        // Reads only the bytes still missing from this record, so no bytes of the next reply are
        // taken; with 10 bytes already in, it reads into offset 10.
        const ssize_t n = recv(fd_, partial_.data() + got, partial_.size() - got, 0);
        if (n == 0) {
            error = "the service closed the connection";
            Disconnect();
            return false;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = std::strerror(errno);
            Disconnect();
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    // The whole record is copied, and got is reset so the next reply starts at offset 0.
    reply = partial_;
    got = 0;
    return true;
}

std::optional<TAgentStatus> StatusClient::Exchange(std::int32_t command, std::string& error)
{
    if (fd_ < 0) {
        error = "not connected";
        return std::nullopt;
    }
    const AgentStatusBytes request = EncodeAgentRequest(command);
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 or any error other than EINTR drops the connection.
        if (n <= 0) {
            error = std::strerror(errno);
            Disconnect();
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    // The reply to this request is counted before any reading, so a time-out leaves it owed.
    // Example: after one timed-out exchange the count becomes 2, the first reply read is the stale
    // one and is overwritten, and the second one is decoded.
    ++lateReplies_;
    AgentStatusBytes reply{};
    // Replies to earlier requests that timed out come first.
    while (lateReplies_ > 0) {
        if (!readReply(reply, error))
            return std::nullopt;
        // The count drops only after a complete record, so a time-out inside readReply keeps the
        // reply owed.
        --lateReplies_;
    }
    return DecodeAgentStatus(reply);
}

} // namespace ulvex
