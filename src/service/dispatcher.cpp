#include "service/dispatcher.h"

#include "common/agent_status.h"
#include "common/report_file.h"
#include "common/schedule_code.h"
#include "common/time_stamp.h"
#include "service/disk_run.h"
#include "service/ftp_run.h"

namespace ulvex {

Dispatcher::Dispatcher(ServiceContext& context, ImmediateBackup& immediate)
    : c_(context), immediate_(immediate)
{
}

bool Dispatcher::Work(int kind)
{
    if (!c_.gate.TryClaim())
        return false;
    WorkClaimed(kind);
    c_.gate.ReleaseClaim();
    return true;
}

void Dispatcher::WorkClaimed(int kind)
{
    if (c_.gate.Stopping())
        return;
    RunSelection selection;
    if (kind == 0 && !c_.config.scheduleCodes.empty()) {
        const std::tm now = c_.clock.LocalNow();
        const int winner = FindCodeToFire(c_.config.scheduleCodes, now, lastFiredKey_);
        if (winner >= 0) {
            const std::string& code = c_.config.scheduleCodes[static_cast<std::size_t>(winner)];
            lastFiredKey_ = FiredKey(code, now);
            const ScheduleRunFlags flags = RunFlagsOfCode(code);
            selection = {flags.fullDisk, flags.incrDisk, flags.fullFtp, flags.incrFtp};
            if (flags.shutDown)
                c_.gate.SetShutdownPending();
            runJobs(selection);
            return;
        }
    }
    switch (kind) {
    case 1: selection.fullDisk = true; break;
    case 2: selection.incrementalDisk = true; break;
    case 3: selection.fullFtp = true; break;
    case 4: selection.incrementalFtp = true; break;
    default: immediateCheck(kind); return;
    }
    runJobs(selection);
}

void Dispatcher::immediateCheck(int kind)
{
    ++immediateCounter_;
    const bool due = immediateCounter_ / 6 >= c_.config.imEvery || kind == 5;
    if (!due || immediate_.WatchedFolders() == 0 || c_.gate.Stopping())
        return;
    c_.board.Update([](TAgentStatus& s) {
        s.busy = true;
        s.immediateRun = true;
    });
    immediate_.RunPass();
    c_.board.Update([](TAgentStatus& s) {
        s.busy = false;
        s.immediateRun = false;
    });
    immediateCounter_ = 0;
}

void Dispatcher::runDisk(bool full)
{
    const auto now = c_.clock.Now();
    c_.board.Update([&](TAgentStatus& s) {
        s.diskRun = true;
        s.incremental = !full;
        s.startTime = ToDateTimeValue(now);
    });
    c_.engine.setBackupMode(full ? bmAll : bmIncremental);
    const std::tm local = ServiceClock::ToLocalTime(now);
    c_.report->WriteLog(true, PadLabel(c_.Text(72)) + FormatLocalTime(local, "%A  %d-%m-%Y %H:%M"));
    c_.report->WriteLog(true, PadLabel(c_.Text(8)) + c_.Text(full ? 76 : 77));
    RunDiskBackup(c_, full ? bmAll : bmIncremental);
    c_.board.Update([](TAgentStatus& s) { s.diskRun = false; });
}

void Dispatcher::runFtp(bool full)
{
    const auto now = c_.clock.Now();
    c_.board.Update([&](TAgentStatus& s) {
        s.ftpRun = true;
        s.incremental = !full;
        s.startTime = ToDateTimeValue(now);
    });
    const std::tm local = ServiceClock::ToLocalTime(now);
    c_.report->WriteLog(true, PadLabel(c_.Text(230)) + FormatLocalTime(local, "%A %d-%m-%Y %H:%M"));
    c_.report->WriteLog(true, PadLabel(c_.Text(213)) + c_.Text(full ? 76 : 77));
    c_.gate.SetFtpRun(true);
    RunFtpBackup(c_, full);
    c_.gate.SetFtpRun(false);
    c_.board.Update([](TAgentStatus& s) { s.ftpRun = false; });
}

void Dispatcher::runJobs(const RunSelection& selection)
{
    c_.board.Update([](TAgentStatus& s) { s.busy = true; });
    c_.report->Open(c_.clock.Now());
    if (selection.fullDisk)
        runDisk(true);
    if (selection.incrementalDisk)
        runDisk(false);
    if (selection.fullFtp)
        runFtp(true);
    if (selection.incrementalFtp)
        runFtp(false);
    c_.report->Close();
    c_.board.Update([](TAgentStatus& s) { s.busy = false; });
}

} // namespace ulvex
