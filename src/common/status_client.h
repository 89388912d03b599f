#pragma once

#include "common/agent_status.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ulvex {

// The client side of the status link: one connection to 127.0.0.1, one
// request and one reply at a time. A reply that does not arrive within the
// read time-out counts as failed; the next exchange first reads that late
// reply, so replies stay in order and record boundaries hold.
class StatusClient {
public:
    explicit StatusClient(std::chrono::milliseconds readTimeout = std::chrono::milliseconds(500));
    ~StatusClient();
    StatusClient(const StatusClient&) = delete;
    StatusClient& operator=(const StatusClient&) = delete;

    bool Connect(std::uint16_t port, std::string& error);
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }

    // Sends a request with `command` (0: status only) and returns the reply.
    std::optional<TAgentStatus> Exchange(std::int32_t command, std::string& error);

private:
    bool readReply(AgentStatusBytes& reply, std::string& error);

    std::chrono::milliseconds readTimeout_;
    int fd_ = -1;
    int lateReplies_ = 0;          // replies still owed by the service
    AgentStatusBytes partial_{};   // bytes of a reply that came in part
    std::size_t partialLength_ = 0;
};

} // namespace ulvex
