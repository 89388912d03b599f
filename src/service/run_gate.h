#pragma once

#include <condition_variable>
#include <mutex>

namespace ulvex {

// The busy and stopping flags of the service under one lock, so that testing
// and setting them is one step and runs never overlap.
//
// A caller of the dispatcher first claims the gate (TryClaim); the claim is
// refused while another claim is held, while a change handler of the
// immediate backup holds the immediate flag, or once the service is stopping.
// Whoever holds the claim may run one thing and releases it afterwards.
class RunGate {
public:
    bool TryClaim();
    void ReleaseClaim();
    bool Claimed() const;

    // The immediate flag: held briefly by the change handlers, and by the
    // immediate pass for its whole length. A handler that finds it held
    // ignores its event (TryBeginImmediate returns false); the pass waits for
    // a handler that is just working.
    bool TryBeginImmediate();
    void BeginImmediatePass();
    void EndImmediate();

    // Disk and FTP run marks, set by the runs while they hold the claim.
    void SetDiskRun(bool on);
    void SetFtpRun(bool on);
    // A disk, FTP or immediate run is in progress.
    bool RunInProgress() const;

    void RequestStop();
    bool Stopping() const;
    void SetShutdownPending();
    bool ShutdownPending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable immediateFree_;
    bool claimed_ = false;
    bool immediate_ = false;
    bool diskRun_ = false;
    bool ftpRun_ = false;
    bool stopping_ = false;
    bool shutdownPending_ = false;
};

} // namespace ulvex
