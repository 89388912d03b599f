/*
 * Runs an FTP backup over every active job of the table. run() first counts active jobs and
 * connects the engine and client events to the display and report callbacks. It then calls runJob
 * for each active row: scan the source into the file list, archive the changed files, choose a
 * server, upload into a free backup folder, remove old backups and commit the list. bits_ gathers
 * error flags, and any set bit stops further jobs and the later steps of a job. Overall progress
 * advances three steps per active job, and the handlers are cleared before the closing report.
 */
#include "backup/ftp_backup_run.h"

#include "backup/delete_files.h"
#include "backup/ftp_archives.h"
#include "backup/ftp_backup_layout.h"
#include "backup/ftp_error_word.h"
#include "backup/ftp_file_list.h"
#include "backup/ftp_old_backups.h"
#include "backup/ftp_scan.h"
#include "backup/ftp_server_choice.h"
#include "backup/ftp_slot_connect.h"
#include "backup/ftp_upload.h"
#include "backup/run_report_lines.h"
#include "common/job_lists.h"
#include "common/language.h"
#include "common/table_cells.h"
#include "common/time_stamp.h"
#include "engine/backup_file.h"
#include "ftp/ftp_client.h"
#include "platform/join_path.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>

namespace ulvex {
namespace {

constexpr int kStatusScanning = 275;
constexpr int kStatusSending = 276;
constexpr int kStatusRemoving = 277;

bool isActive(const TableRow& row)
{
    return TrimBlanks(CellOf(row, fjActive)) == "Y";
}

long long monotonicSeconds()
{
    using namespace std::chrono;
    // The steady clock keeps elapsed times unaffected by changes of the wall clock.
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

std::string FtpTransferRateText(bool upload, std::int64_t bytes, double seconds)
{
    // E.g. 2,048,000 bytes in 10 s gives "200.0 kB/s"; zero or negative seconds give 0.0 rather
    // than a division by zero.
    const double rate = seconds > 0 ? static_cast<double>(bytes) / 1024.0 / seconds : 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f kB/s", rate);
    return std::string(upload ? "Upload: " : "Download: ") + buffer;
}

void WatchFtpTransfers(FtpClient& client, const FtpRunDisplay& display, std::function<bool()> aborted)
{
    struct Transfer {
        std::chrono::steady_clock::time_point started;
        std::string shown;
    };
    // Shared so that the begin and work handlers, each copied into the client's events, see the
    // same start time and last shown text.
    auto transfer = std::make_shared<Transfer>();
    auto& events = client.events();
    events.onStatus = [display](std::string_view text) {
        if (display.clientStatus)
            display.clientStatus(text);
    };
    events.onWorkBegin = [transfer](FtpWorkMode, std::int64_t) {
        transfer->started = std::chrono::steady_clock::now();
        transfer->shown.clear();
    };
    // The client is captured by reference, so these handlers must be cleared before it goes away;
    // run() resets the events at its end.
    events.onWork = [transfer, display, aborted, &client](FtpWorkMode mode, std::int64_t bytes) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - transfer->started;
        std::string rate = FtpTransferRateText(mode == FtpWorkMode::Write, bytes, took.count());
        // The display is called only when the text changes, not on every work event.
        if (rate != transfer->shown && display.transferRate) {
            display.transferRate(rate);
            transfer->shown = std::move(rate);
        }
        // Checked on every work event, so an abort can stop a transfer partway through a file.
        if (aborted && aborted())
            client.abortTransfer();
    };
}

// active counts active rows, begun counts jobs started, and step counts progress steps out of 3 ×
// active; files and bytes are the saved totals.
struct FtpBackupRun::Totals {
    int active = 0;
    int begun = 0;
    int step = 0;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};

FtpBackupRun::FtpBackupRun(TBackupFile& engine, FtpClient& client, FtpBackupRunSettings settings,
                           FtpRunTextOf text)
    : engine_(engine), client_(client), settings_(std::move(settings)), text_(std::move(text))
{
}

void FtpBackupRun::line(std::string text) const
{
    if (report.line)
        report.line(std::move(text));
}

void FtpBackupRun::show(const std::function<void(std::string_view)>& f, std::string_view text) const
{
    if (f)
        f(text);
}

std::tm FtpBackupRun::now() const
{
    return settings_.clock ? settings_.clock() : LocalNow();
}

FtpRunHooks FtpBackupRun::hooks() const
{
    FtpRunHooks h;
    // The hooks capture this and are meant to be used only while the run lasts.
    h.abortRequested = [this] { return aborted(); };
    h.showStatus = display.status;
    h.showTarget = display.target;
    h.showCurrentFile = [this](std::string_view path) {
        if (display.currentFile)
            display.currentFile(path, 0);
    };
    return h;
}

void FtpBackupRun::watchEngine()
{
    engine_.OnProgress = [this](TBackupFile& sender, const std::string& file, TPercentage percent, bool& go) {
        if (display.elapsed)
            display.elapsed(monotonicSeconds() - startSeconds_);
        if (report.fileDetail)
            report.fileDetail(file);
        if (display.currentFile)
            display.currentFile(file, percent);
        // An abort stops both this file's callback loop and the engine's whole Backup call.
        go = !aborted();
        if (!go)
            sender.Cancel();
    };
    engine_.OnError = [this](TBackupFile&, int code, const std::string& message) {
        line(text_(lang::EngineError) + " " + std::to_string(code) + ": " + message);
    };
}

FtpBackupRunResult FtpBackupRun::run(Table& jobs)
{
    WatchFtpTransfers(client_, display, [this] { return aborted(); });
    watchEngine();
    Totals totals;
    // Row 0 holds the titles, so a size of 1 or less means no jobs at all.
    if (jobs.size() <= 1) {
        bits_ |= ftpNoBackupsDefined;
        show(display.status, "No backups defined");
    } else {
        for (std::size_t i = 1; i < jobs.size(); ++i)
            totals.active += isActive(jobs[i]) ? 1 : 0;
        if (totals.active == 0) {
            bits_ |= ftpNoActiveBackups;
            show(display.status, "No backups active");
        }
    }
    // The time is taken once, before any job, so all jobs share one backup folder name and one
    // last-run text.
    start_ = now();
    startSeconds_ = monotonicSeconds();
    startText_ = FormatLocalTime(start_, "%d-%m-%Y %H:%M");
    backupFolder_ = FtpBackupFolderName(settings_.full, start_);
    // Initial zero displays are shown only when the run will actually proceed.
    if (bits_ == 0) {
        if (display.jobsDone)
            display.jobsDone(0, totals.active);
        if (display.totals)
            display.totals(0, 0);
        if (display.overall)
            display.overall(0, 3 * totals.active);
    }

    // The loop stops at the first error bit or abort.
    for (std::size_t i = 1; i < jobs.size() && bits_ == 0 && !aborted(); ++i) {
        if (isActive(jobs[i]))
            runJob(jobs[i], totals);
    }
    // Handlers are cleared so that a later use of the engine or client does not call into this
    // finished run.
    engine_.OnProgress = nullptr;
    engine_.OnError = nullptr;
    client_.events() = {};

    // End of the run.
    const bool wasAborted = aborted();
    // The aborted flag is set only when no other error is already recorded.
    if (bits_ == 0 && wasAborted)
        bits_ |= ftpAborted;
    FtpBackupRunResult result;
    result.errorWord = bits_;
    result.files = totals.files;
    result.bytes = totals.bytes;
    // Only real errors get an error line; a plain abort shows "Aborted." as its status.
    if (bits_ != 0 && bits_ != ftpAborted) {
        const std::string error = FtpErrorLine(bits_);
        line(error);
        show(display.errorLine, error);
    } else {
        if (display.elapsed)
            display.elapsed(monotonicSeconds() - startSeconds_);
        show(display.status, wasAborted ? "Aborted." : "Done.");
    }
    line("");
    line("Totals:");
    if (bits_ != 0) {
        line("Aborted");
        // "Aborted." with a dot marks a user abort, and "Aborted" without one an error stop.
        result.resultLine = wasAborted ? "Aborted." : "Aborted";
    } else {
        char mb[32];
        // E.g. 5,242,880 bytes become "     5.0", trimmed to "5.0".
        std::snprintf(mb, sizeof mb, "%8.1f", static_cast<double>(totals.bytes) / 1024.0 / 1024.0);
        result.resultLine = text_(lang::RunResult) + ", " + std::to_string(totals.files) + " " +
                            text_(lang::RunFiles) + ", ca. " + TrimBlanks(mb) + " MB.";
        line(result.resultLine);
    }
    show(display.result, result.resultLine);
    line("");
    line(text_(lang::RunFinishedAt) + " " + FormatLocalTime(now(), "%d-%m-%Y %H:%M"));
    line(std::string(37, '-'));
    line(" ");
    return result;
}

void FtpBackupRun::runJob(TableRow& row, Totals& totals)
{
    const std::string name = CellOf(row, fjName);
    if (display.currentFile)
        display.currentFile("", 0);
    // A work folder that cannot be emptied ends the job before it is counted as begun or given a
    // last-run time.
    if (!DeleteFilesInFolder(settings_.workFolder)) {
        bits_ |= ftpCannotEmptyTempDir;
        return;
    }
    ++totals.begun;
    if (display.overall)
        display.overall(++totals.step, 3 * totals.active);
    show(display.status, text_(kStatusScanning));
    show(display.currentBackup, TrimBlanks(name));

    // The file list: an incremental run goes on from the stored one; a full
    // run (or the first run) starts a new one, written at once.
    const std::string listFile = JoinPath(settings_.dataFolder, FtpFileListName(name));
    FtpFileList list = FtpFileList::Empty(true);
    std::error_code ec;
    // An incremental run with a stored list continues from it. Otherwise a new list is saved at
    // once, which replaces any stored one on a full run.
    if (!settings_.full && std::filesystem::exists(listFile, ec))
        list.load(listFile);
    else
        list.save(listFile);
    ScanFtpSource(list, CellOf(row, fjSource), TrimBlanks(CellOf(row, fjMask)),
                  TrimBlanks(CellOf(row, fjSubDirs)) == "Y", settings_.ignoreList);
    FtpChangeSummary changes = list.markChanged();
    if (display.overall)
        display.overall(++totals.step, 3 * totals.active);

    bool jobAborted = false;
    if (changes.files > 0) {
        // An abort here returns without setting the last-run cell or adding to the totals.
        if (aborted())
            return;
        const FtpRunHooks h = hooks();
        const FtpArchiveOutcome archives = MakeFtpArchives(engine_, list, settings_.workFolder, name, h);
        if (archives.compressFailed())
            bits_ |= ftpCannotCompress;
        for (std::string& skipped : SkippedFileLines(text_, engine_.SkippedList))
            line(std::move(skipped));
        // A copy of the list is written beside the archives in the work folder.
        list.save(JoinPath(settings_.workFolder, FtpFileListName(name)));

        if (bits_ == 0 && !archives.aborted) {
            const auto chosen = ChooseFtpServer(client_, settings_.servers, h);
            if (!chosen) {
                bits_ |= ftpCannotConnect;
            } else {
                const FtpServerSlot& slot = settings_.servers[static_cast<std::size_t>(*chosen)];
                line("FTP backup to " + slot.name);
                show(display.target, slot.name);
                show(display.status, text_(kStatusSending));
                const FtpBackupTarget target{FtpJobFolderName(name),
                                             ChooseFreeBackupFolder(client_, FtpJobFolderName(name), backupFolder_, h)};
                client_.disconnect();
                const FtpUploadResult upload =
                    UploadOneFilePerConnection(client_, slot, target, settings_.workFolder, list, h);
                if (upload.outcome == FtpUploadOutcome::Failed)
                    bits_ |= ftpCannotSend;
                jobAborted = upload.outcome == FtpUploadOutcome::Aborted;
                // Reconnects for the removal of old backups only after a clean, unaborted upload.
                if (bits_ == 0 && !jobAborted && ConnectToSlot(client_, slot)) {
                    show(display.status, text_(kStatusRemoving));
                    // Removal runs inside the job folder, keeping at least minKeep backups and
                    // judging age in days against now().
                    if (!client_.changeDir(target.jobFolder) ||
                        !RemoveOldFtpBackups(client_, settings_.minKeep, settings_.maxDays, now(), h).ok)
                        bits_ |= ftpCannotRemoveOld;
                }
                client_.disconnect();
            }
        }
        jobAborted = jobAborted || archives.aborted;
        // Files that did not reach a sound archive are not counted as saved.
        for (const FtpFileRecord& record : list.records)
            if (!record.active && record.now.empty() && !record.fqfn.empty()) {
                changes.files -= 1;
                changes.bytes -= record.size;
            }
    }

    // Scan times are committed only for a clean job, so files of a failed or aborted job count as
    // changed again next time.
    if (bits_ == 0 && !jobAborted && !aborted()) {
        list.commitScanTimes();
        list.save(listFile);
    }
    // The row is widened when needed so that the last-run column exists.
    if (row.size() < fjColumnCount)
        row.resize(fjColumnCount);
    // Set for every job that got this far, including failed or aborted ones.
    row[fjLastRun] = startText_;
    totals.files += changes.files;
    totals.bytes += changes.bytes;
    if (display.jobsDone)
        display.jobsDone(totals.begun, totals.active);
    if (display.totals)
        display.totals(totals.files, totals.bytes);
    if (display.overall)
        display.overall(++totals.step, 3 * totals.active);
}

} // namespace ulvex
