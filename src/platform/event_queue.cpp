/*
 * A mutex-guarded deque of callables, with posted_ waking threads that wait for work. A callable
 * is taken out under the lock and run after the lock is released, so a callable may post again
 * without deadlock.
 */
#include "platform/event_queue.h"

#include <utility>

namespace ulvex {

void TEventQueue::post(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    posted_.notify_all();
}

bool TEventQueue::runOne()
{
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty())
            return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
    return true;
}

std::size_t TEventQueue::runPending()
{
    // The count is taken first so that callables posted while running wait: with 3 queued, if the
    // first posts one more, this call still runs 3.
    std::size_t queued = pendingCount();
    std::size_t ran = 0;
    while (ran < queued && runOne())
        ++ran;
    return ran;
}

bool TEventQueue::waitForWork(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
}

bool TEventQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::unique_lock lock(mutex_);
        // On timeout the loop re-tests done() and then returns false at the deadline check.
        if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
            continue;
        lock.unlock();
        runOne();
    }
    return true;
}

void TEventQueue::runFor(std::chrono::milliseconds duration)
{
    // done() is never true, so this serves the queue until the duration ends.
    runUntil([] { return false; }, duration);
}

std::size_t TEventQueue::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace ulvex
