/*
 * Holds the flags that decide what may run, all guarded by one mutex that every method locks. A
 * claim is refused while any run, immediate or stop flag is set. Handlers take the immediate flag
 * without waiting, while passes wait on immediateFree_ until it is free. EndImmediate wakes those
 * waiters.
 */
#include "service/run_gate.h"

namespace ulvex {

bool RunGate::TryClaim()
{
    std::lock_guard lock(mutex_);
    // A monitor handler holding the immediate flag also blocks a claim, even for a moment.
    if (claimed_ || immediate_ || diskRun_ || ftpRun_ || stopping_)
        return false;
    claimed_ = true;
    return true;
}

void RunGate::ReleaseClaim()
{
    std::lock_guard lock(mutex_);
    claimed_ = false;
}

bool RunGate::Claimed() const
{
    std::lock_guard lock(mutex_);
    return claimed_;
}

bool RunGate::TryBeginImmediate()
{
    std::lock_guard lock(mutex_);
    if (immediate_)
        return false;
    immediate_ = true;
    return true;
}

void RunGate::BeginImmediatePass()
{
    std::unique_lock lock(mutex_);
    // The predicate is checked again after each wakeup, so a spurious wake cannot take a held
    // flag.
    immediateFree_.wait(lock, [this] { return !immediate_; });
    immediate_ = true;
}

void RunGate::EndImmediate()
{
    {
        std::lock_guard lock(mutex_);
        immediate_ = false;
    }
    // Notifying after the lock is released lets a woken pass take the mutex at once.
    immediateFree_.notify_all();
}

void RunGate::SetDiskRun(bool on)
{
    std::lock_guard lock(mutex_);
    diskRun_ = on;
}

void RunGate::SetFtpRun(bool on)
{
    std::lock_guard lock(mutex_);
    ftpRun_ = on;
}

bool RunGate::RunInProgress() const
{
    std::lock_guard lock(mutex_);
    // The immediate flag is not counted here, unlike in TryClaim.
    return claimed_ || diskRun_ || ftpRun_;
}

void RunGate::RequestStop()
{
    std::lock_guard lock(mutex_);
    stopping_ = true;
}

bool RunGate::Stopping() const
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

void RunGate::SetShutdownPending()
{
    std::lock_guard lock(mutex_);
    shutdownPending_ = true;
}

bool RunGate::ShutdownPending() const
{
    std::lock_guard lock(mutex_);
    return shutdownPending_;
}

} // namespace ulvex
