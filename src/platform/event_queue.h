#pragma once

#include "platform/owner_dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ulvex {

// A small event queue for a thread that has no other event loop. Any thread
// posts callables; the owning thread waits for them and runs them in order.
//
//     TEventQueue queue;
//     TDirMon monitor(queue);
//     while (running) {
//         queue.waitForWork(std::chrono::milliseconds(2000));
//         queue.runPending();
//     }
class TEventQueue final : public TOwnerDispatcher {
public:
    TEventQueue() = default;
    TEventQueue(const TEventQueue&) = delete;
    TEventQueue& operator=(const TEventQueue&) = delete;

    void post(std::function<void()> task) override;

    // Runs, in order, the callables that were queued when the call began
    // (callables they post wait for the next call). Returns how many ran.
    // An exception from a callable propagates; the rest stay queued.
    std::size_t runPending();

    // Waits until at least one callable is queued or `timeout` has passed.
    // Returns true when something is queued. Runs nothing.
    bool waitForWork(std::chrono::milliseconds timeout);

    // Runs queued callables as they arrive until `done()` is true or
    // `timeout` has passed. Returns the last value of `done()`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Runs queued callables as they arrive for the whole of `duration`: a
    // loop cycle that keeps serving the queue while it waits.
    void runFor(std::chrono::milliseconds duration);

    std::size_t pendingCount() const;

private:
    bool runOne();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace ulvex
