#pragma once

#include "service/immediate_backup.h"
#include "service/service_context.h"

#include <string>

namespace ulvex {

// What one run does (filled from a schedule line or a command).
struct RunSelection {
    bool fullDisk = false;
    bool incrementalDisk = false;
    bool fullFtp = false;
    bool incrementalFtp = false;
};

// The dispatcher `Work`: decides on each check or command what runs, and runs
// it with one report. Kind 0 is the periodic check of the main loop; kinds 1
// to 5 are commands of the status link (1 full disk, 2 incremental disk,
// 3 full FTP, 4 incremental FTP, 5 immediate pass now); any other kind counts
// as a check of the immediate backup only.
class Dispatcher {
public:
    Dispatcher(ServiceContext& context, ImmediateBackup& immediate);

    // Claims the run gate, works and releases it. False when the gate was
    // held (a run in progress) or the service is stopping: nothing was done.
    bool Work(int kind);
    // The same for a caller that already holds the claim.
    void WorkClaimed(int kind);

    const std::string& LastFiredKey() const { return lastFiredKey_; }

private:
    enum class RunTarget { Disk, Ftp };

    void runJobs(const RunSelection& selection);
    void runBackup(RunTarget target, bool full);
    void immediateCheck(int kind);

    ServiceContext& c_;
    ImmediateBackup& immediate_;
    std::string lastFiredKey_;
    int immediateCounter_ = 0;
};

} // namespace ulvex
