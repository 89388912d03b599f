#pragma once

#include "common/agent_status.h"

#include <mutex>

namespace ulvex {

// The service's one status record, shared between the run in progress, which
// updates it, and the status connections, which copy it into replies. The
// lock covers one update or one copy, never a run's work or network waits.
class StatusBoard {
public:
    TAgentStatus Snapshot() const
    {
        std::lock_guard lock(mutex_);
        return status_;
    }

    template <typename Change>
    void Update(Change&& change)
    {
        std::lock_guard lock(mutex_);
        change(status_);
    }

private:
    mutable std::mutex mutex_;
    TAgentStatus status_;
};

} // namespace ulvex
