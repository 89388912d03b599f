/*
 * Turns each periodic check or status-link command into work done under the run gate's claim. On a
 * periodic check, a schedule code that fires chooses the backups through its run flags. Commands 1
 * to 4 each choose one backup, and any other kind falls to the immediate-backup check. runJobs
 * puts all chosen backups into one report and runs them in a fixed order: full disk, incremental
 * disk, full FTP, incremental FTP. The status board's busy flag stays set around the whole
 * selection.
 */
#include "service/dispatcher.h"

#include "common/status_link.h"

#include "common/agent_status.h"
#include "common/report_file.h"
#include "common/schedule_code.h"
#include "common/time_stamp.h"
#include "service/disk_run.h"
#include "service/ftp_run.h"

#include <exception>
#include <syslog.h>

namespace ulvex {

Dispatcher::Dispatcher(ServiceContext& context, ImmediateBackup& immediate)
    : c_(context), immediate_(immediate)
{
}

bool Dispatcher::Work(int kind)
{
    // TryClaim refuses while a claim, an immediate pass or handler, a disk or FTP run, or a stop
    // request is active. In that case nothing runs and the caller gets false.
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
    // Only a periodic check consults the schedule codes. A code that fires returns before the
    // switch, so that tick does no immediate-backup check.
    if (kind == kStatusOnly && !c_.config.scheduleCodes.empty()) {
        const std::tm now = c_.clock.LocalNow();
        const int winner = FindCodeToFire(c_.config.scheduleCodes, now, lastFiredKey_);
        if (winner >= 0) {
            const std::string& code = c_.config.scheduleCodes[static_cast<std::size_t>(winner)];
            // The key is stored before the run starts, and the next check passes it to
            // FindCodeToFire.
            lastFiredKey_ = FiredKey(code, now);
            const ScheduleRunFlags flags = RunFlagsOfCode(code);
            selection = {flags.fullDisk, flags.incrDisk, flags.fullFtp, flags.incrFtp};
            // Shutdown is only marked here; the runs of this code still happen first.
            if (flags.shutDown)
                c_.gate.SetShutdownPending();
            runJobs(selection);
            return;
        }
    }
    switch (kind) {
    case kRunFullDisk: selection.fullDisk = true; break;
    case kRunIncrementalDisk: selection.incrementalDisk = true; break;
    case kRunFullFtp: selection.fullFtp = true; break;
    case kRunIncrementalFtp: selection.incrementalFtp = true; break;
    // A periodic check that fired no code also ends up here, as do kRunImmediate and unknown
    // kinds.
    default: immediateCheck(kind); return;
    }
    runJobs(selection);
}

void Dispatcher::immediateCheck(int kind)
{
    ++immediateCounter_;
    // The counter counts calls, and a pass is due once the counter divided by 6 reaches imEvery.
    // For example, with imEvery 2, calls 1 to 11 give a quotient of 0 or 1 and call 12 gives 2.
    // kRunImmediate is due at once.
    const bool due = immediateCounter_ / 6 >= c_.config.imEvery || kind == kRunImmediate;
    if (!due || immediate_.WatchedFolders() == 0 || c_.gate.Stopping())
        return;
    c_.board.Update([](TAgentStatus& s) {
        s.busy = true;
        s.immediateRun = true;
    });
    // Errors of the pass are logged and swallowed, so the busy flags below are always cleared.
    try {
        for (const std::string& line : immediate_.RunPass())
            syslog(LOG_ERR, "immediate backup: %s", line.c_str());
    } catch (const std::exception& error) {
        syslog(LOG_ERR, "immediate backup pass ended early: %s", error.what());
    } catch (...) {
        syslog(LOG_ERR, "immediate backup pass ended early");
    }
    c_.board.Update([](TAgentStatus& s) {
        s.busy = false;
        s.immediateRun = false;
    });
    // The counter resets only after a real pass. A skipped check keeps the count, so the next
    // check is still due.
    immediateCounter_ = 0;
}

void Dispatcher::runBackup(RunTarget target, bool full)
{
    const bool ftp = target == RunTarget::Ftp;
    // One timestamp serves both the status start time and the report heading.
    const auto now = c_.clock.Now();
    c_.board.Update([&](TAgentStatus& s) {
        (ftp ? s.ftpRun : s.diskRun) = true;
        s.incremental = !full;
        s.startTime = ToDateTimeValue(now);
    });
    // The disk heading has two blanks after the day name, the FTP heading one.
    const char* moment = ftp ? "%A %d-%m-%Y %H:%M" : "%A  %d-%m-%Y %H:%M";
    c_.report->WriteLog(true, PadLabel(c_.Text(ftp ? lang::FtpReportHeading : lang::DiskReportHeading)) +
                                  FormatLocalTime(ServiceClock::ToLocalTime(now), moment));
    c_.report->WriteLog(true, PadLabel(c_.Text(ftp ? lang::FtpBackup : lang::DiskBackup)) + c_.Text(full ? lang::FullBackup : lang::IncrementalBackup));
    // An unexpected error ends only this run; the report says so and goes on.
    try {
        if (ftp)
            RunFtpBackup(c_, full);
        else
            RunDiskBackup(c_, full ? bmAll : bmIncremental);
    } catch (const std::exception& error) {
        c_.report->WriteLog(true, std::string("Error: ") + error.what());
        c_.report->SetErrorFlag(ftp ? kFtpRunError : kDiskRunError);
    } catch (...) {
        c_.report->WriteLog(true, "Error: the run ended early");
        c_.report->SetErrorFlag(ftp ? kFtpRunError : kDiskRunError);
    }
    // Only this backup's flag is cleared; busy stays set until runJobs ends.
    c_.board.Update([&](TAgentStatus& s) { (ftp ? s.ftpRun : s.diskRun) = false; });
}

void Dispatcher::runJobs(const RunSelection& selection)
{
    c_.board.Update([](TAgentStatus& s) { s.busy = true; });
    // A single report file is opened for all backups of the selection and closed after the last
    // one.
    c_.report->Open(c_.clock.Now());
    if (selection.fullDisk)
        runBackup(RunTarget::Disk, true);
    if (selection.incrementalDisk)
        runBackup(RunTarget::Disk, false);
    if (selection.fullFtp)
        runBackup(RunTarget::Ftp, true);
    if (selection.incrementalFtp)
        runBackup(RunTarget::Ftp, false);
    c_.report->Close();
    c_.board.Update([](TAgentStatus& s) { s.busy = false; });
}

} // namespace ulvex
