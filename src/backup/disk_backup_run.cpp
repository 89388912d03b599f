/*
 * Runs one disk backup over the job table. run() resets the display, sets up the engine and binds
 * its callbacks, and refuses the whole run if two active jobs share a target. It then runs the
 * optional before-program, picks one archive name for all jobs, and hands each row to backUpJob.
 * backUpJob waits for the source, writes the archive, records the last run and prunes old
 * archives. finish writes the totals. The continue flag is shared with the caller and checked
 * between steps; the bound callbacks capture this, so the destructor unbinds them.
 */
#include "backup/disk_backup_run.h"

#include "backup/disk_archive_name.h"
#include "backup/disk_backup_retention.h"
#include "backup/disk_job_steps.h"
#include "backup/wait_for_folder.h"
#include "common/job_lists.h"
#include "common/language.h"
#include "common/table_cells.h"
#include "common/time_stamp.h"
#include "platform/join_path.h"
#include "platform/private_folders.h"

#include <cstdio>
#include <thread>

namespace ulvex {

namespace {

constexpr int kClosingDashes = 37;
// Waits are cut into slices this long so an Abort is noticed within one slice.
constexpr auto kFolderWaitSlice = std::chrono::milliseconds(100);

// Gives e.g. "3/7".
std::string Counted(int done, int of)
{
    return std::to_string(done) + "/" + std::to_string(of);
}

std::string Elapsed(std::chrono::steady_clock::duration duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    char text[32];
    // 3725 seconds give "01:02:05"; hours do not wrap, so 90000 seconds give "25:00:00".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string Megabytes(std::int64_t kilobytes)
{
    char text[64];
    // 1536 kB give "1.5"; the %8.1f padding is then passed through TrimBlanks.
    std::snprintf(text, sizeof text, "%8.1f", static_cast<double>(kilobytes) / 1024.0);
    return TrimBlanks(text);
}

bool HasSourceAndTarget(const TableRow& row)
{
    return !CellOf(row, djSource).empty() && !CellOf(row, djTarget).empty();
}

} // namespace

// Only references are held, so settings, table, texts, engine, flag and observer must outlive the
// run.
DiskBackupRun::DiskBackupRun(const DiskRunSettings& settings, Table& jobs, const LanguageTexts& texts,
                             TBackupFile& engine, std::atomic<bool>& continueFlag,
                             DiskRunObserver& observer)
    : settings_(settings), jobs_(jobs), texts_(texts), engine_(engine), continue_(continueFlag),
      observer_(observer)
{
}

DiskBackupRun::~DiskBackupRun()
{
    // The callbacks capture this, so they are cleared before the run object goes away while the
    // engine stays.
    engine_.OnProgress = nullptr;
    engine_.OnCounter = nullptr;
    engine_.OnError = nullptr;
    engine_.OnNeedDisk = nullptr;
    engine_.OnYield = nullptr;
}

std::string DiskBackupRun::text(int number) const
{
    return texts_.text(number);
}

std::tm DiskBackupRun::now() const
{
    // A clock in the settings replaces the local time.
    return settings_.clock ? settings_.clock() : LocalNow();
}

void DiskBackupRun::showElapsed()
{
    show(DiskRunDetail::Elapsed, Elapsed(std::chrono::steady_clock::now() - started_));
}

// Every pair (a, b) with a < b of active disk jobs whose DiskTargetKey matches, e.g. three jobs on
// one target give (1,2), (1,3), (2,3).
std::vector<std::pair<std::size_t, std::size_t>> DiskBackupRun::SharedTargets(const Table& jobs)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t a = 1; a < jobs.size(); ++a) {
        if (!IsActiveDiskJob(jobs[a]))
            continue;
        for (std::size_t b = a + 1; b < jobs.size(); ++b) {
            if (IsActiveDiskJob(jobs[b]) &&
                DiskTargetKey(CellOf(jobs[a], djTarget)) == DiskTargetKey(CellOf(jobs[b], djTarget)))
                pairs.emplace_back(a, b);
        }
    }
    return pairs;
}

bool DiskBackupRun::refuseSharedTargets()
{
    // One message per pair; any pair stops the whole run.
    const auto pairs = SharedTargets(jobs_);
    for (const auto& [first, second] : pairs) {
        // Separated by LF CR, as the message has always been.
        observer_.showMessage(text(lang::TargetAlreadyUsed) + "\n\r" + text(lang::TargetUsedByJobs) +
                              "\n\r" + CellOf(jobs_[first], djTarget) + "\n\r" +
                              CellOf(jobs_[second], djTarget));
    }
    return !pairs.empty();
}

void DiskBackupRun::bindEngineEvents()
{
    engine_.OnProgress = [this](TBackupFile&, const std::string& fileName, TPercentage percent,
                                bool& cont) { onProgress(fileName, percent, cont); };
    engine_.OnCounter = [this](TBackupFile&, int dirs, int files, const std::string& dir) {
        onCounter(dirs, files, dir);
    };
    engine_.OnError = [this](TBackupFile&, int error, const std::string& message) {
        const std::string line = text(lang::EngineError) + " " + std::to_string(error) + ": " + message;
        observer_.showMessage(line);
        report(line);
    };
    // Volumes are never switched by hand: every disk target takes the same
    // large volume size, so a further volume simply follows.
    engine_.OnNeedDisk = [](TBackupFile&, std::uint16_t, bool& cont) { cont = true; };
    // Abort reaches the engine at its yield points, inside a large file too.
    engine_.OnYield = [this] {
        // Cancels the engine once continuing() turns false.
        if (!continuing())
            engine_.Cancel();
    };
}

void DiskBackupRun::onProgress(const std::string& fileName, TPercentage percent, bool& cont)
{
    const std::string path = TrimBlanks(fileName);
    // The current file is shown for any non-empty path except the engine's own file-list file.
    if (!path.empty() && !IsEngineFileListFile(path)) {
        show(DiskRunDetail::CurrentFile, path);
        // Only a change of path adds a report line, so repeated calls for the same path add one;
        // the counter is padded to six, e.g. "file      7: path".
        if (settings_.fileDetails && path != lastDetail_) {
            char counter[16];
            std::snprintf(counter, sizeof counter, "%6d", ++detailCount_);
            report("file " + std::string(counter) + ": " + path);
            lastDetail_ = path;
        }
    }
    // The engine learns of an Abort both through cont and through Cancel.
    cont = continuing();
    if (!cont)
        engine_.Cancel();
    observer_.showJobProgress(percent);
    showElapsed();
}

void DiskBackupRun::onCounter(int dirCount, int fileCount, const std::string& dir)
{
    showElapsed();
    const std::string files = "File # " + std::to_string(fileCount);
    // "-2", "-3" and "-1" are status codes from the engine, not folders; any other value is the
    // folder being scanned.
    if (dir == "-2") {
        show(DiskRunDetail::Status, "Compressing...");
        observer_.showCounter(files);
    } else if (dir == "-3") {
        show(DiskRunDetail::Status, "Set flag...");
        observer_.showCounter(files);
    } else if (dir == "-1") {
        show(DiskRunDetail::Status, "Parsing list...");
        observer_.showCounter(files);
    } else {
        observer_.showCounter("Dirs: " + std::to_string(dirCount) + ", files: " + std::to_string(fileCount));
        show(DiskRunDetail::Status, "Scanning files...");
        show(DiskRunDetail::CurrentFile, dir);
    }
}

void DiskBackupRun::runProgram(const std::string& program, const std::string& argument, const char* label)
{
    // The report line is the label followed by the exit code RunDiskRunProgram returns.
    report(label + std::to_string(RunDiskRunProgram(program, argument)));
}

DiskRunTotals DiskBackupRun::run()
{
    const bool full = settings_.mode == bmAll;
    // This one time stamps the heading, the last-run text and the archive name.
    const std::tm begun = now();
    report(text(lang::DiskReportHeading) + " " + FormatLocalTime(begun, "%A  %d-%m-%Y %H:%M"));
    report(text(full ? lang::FullBackup : lang::IncrementalBackup));
    show(DiskRunDetail::Action, text(full ? lang::ActionFullBackup : lang::ActionIncrementalBackup));

    // Step 1 and 2: the display and the engine.
    started_ = std::chrono::steady_clock::now();
    show(DiskRunDetail::TargetKind, "Disk");
    show(DiskRunDetail::Elapsed, "00:00:00");
    for (auto detail : {DiskRunDetail::Result, DiskRunDetail::JobsDone, DiskRunDetail::TotalFiles,
                        DiskRunDetail::TotalBytes, DiskRunDetail::Mode, DiskRunDetail::CurrentFile})
        show(detail, "-");
    // The engine is set up before its callbacks are bound.
    SetUpEngineForDiskRun(engine_, settings_.mode, settings_.ignoreList);
    bindEngineEvents();
    observer_.showJobProgress(0);

    // A refused run returns before runStarted and finish, so only `refused` is set in the totals.
    if (refuseSharedTargets()) {
        totals_.refused = true;
        return totals_;
    }

    // The flag first: an Abort as soon as the window allows it must count.
    continue_.store(true);
    observer_.runStarted();
    // Every job completed in this run gets this same last-run text.
    startText_ = FormatLocalTime(begun, "%d %b %Y %H:%M");
    // The before-program runs only for a full backup, with an argument built from the current
    // time.
    if (full && !TrimBlanks(settings_.runBefore).empty())
        runProgram(TrimBlanks(settings_.runBefore), RunProgramArgument(now()), "Run before, exitcode=");

    std::vector<std::string> targets;
    for (std::size_t row = 1; row < jobs_.size(); ++row) {
        if (IsActiveDiskJob(jobs_[row])) {
            // Every active job counts toward the progress total, also one lacking source or
            // target, but only complete rows contribute a target folder.
            ++activeJobs_;
            if (HasSourceAndTarget(jobs_[row]))
                targets.push_back(CellOf(jobs_[row], djTarget));
        }
    }
    // One name for all jobs, free in every target folder, so each archive of the run carries the
    // same stamp.
    archiveName_ = DiskArchiveName(begun, settings_.mode, targets);
    // Three steps per job: start, archive written, old archives removed.
    observer_.showOverallProgress(0, 3 * activeJobs_);

    // The first row reached after an Abort ends the loop.
    for (std::size_t row = 1; row < jobs_.size() && continuing(); ++row) {
        observer_.selectJob(row);
        backUpJob(row);
        show(DiskRunDetail::JobsDone, std::to_string(totals_.jobsDone));
        show(DiskRunDetail::TotalFiles, std::to_string(totals_.files));
        show(DiskRunDetail::TotalBytes, std::to_string(totals_.kilobytes) + " kB");
    }

    // The after-program runs for a full backup even after an Abort, since the loop exit is not
    // checked here.
    if (full && !TrimBlanks(settings_.runAfter).empty())
        runProgram(TrimBlanks(settings_.runAfter), "", "Run after, exitcode=");
    finish();
    return totals_;
}

void DiskBackupRun::backUpJob(std::size_t row)
{
    const TableRow& job = jobs_[row];
    // Rows that are inactive or miss source or target are skipped without touching the counters.
    if (!HasSourceAndTarget(job) || !IsActiveDiskJob(job))
        return;
    const std::string name = CellOf(job, djName);
    show(DiskRunDetail::JobsDone, Counted(totals_.jobsDone, activeJobs_));
    show(DiskRunDetail::CurrentBackup, name);
    observer_.showOverallProgress(++overall_, 3 * activeJobs_);
    report("");
    report(text(lang::JobLine) + " " + name);

    const std::string source = CellOf(job, djSource);
    // Sleeps up to kFolderWaitMs in slices of kFolderWaitSlice, ending early on Abort.
    const auto pause = [this] {
        for (auto waited = std::chrono::milliseconds(0);
             waited < std::chrono::milliseconds(kFolderWaitMs) && continuing(); waited += kFolderWaitSlice)
            std::this_thread::sleep_for(kFolderWaitSlice);
    };
    // WaitForFolder is handed the pause as its waiting step.
    WaitForFolder(source, pause);
    std::error_code ec;
    // A missing source is only reported; the job adds nothing to the totals and its later progress
    // steps are not counted.
    if (!std::filesystem::is_directory(source, ec)) {
        report(text(lang::SourceFolderMissing) + " " + TrimBlanks(source));
        return;
    }
    // Each job uses kDiskVolumeSize, the fixed size that OnNeedDisk relies on.
    engine_.MaxSize = kDiskVolumeSize;
    show(DiskRunDetail::Status, text(lang::BackingUpJob) + " " + name + "...");
    WaitForFolder(source, pause);
    engine_.BackupTitle = name;
    // Cleared so each job reports only the files it skipped itself.
    engine_.SkippedList.clear();

    // False only when the target folder cannot be created, which has also stopped the run.
    if (!makeArchive(row))
        return;

    // After an Abort the job is not counted as done and its skipped files are not listed.
    if (continuing()) {
        ++totals_.jobsDone;
        if (!engine_.SkippedList.empty()) {
            report(text(lang::SkippedFiles));
            for (const std::string& skipped : engine_.SkippedList)
                report("-  " + skipped);
        }
    }
    observer_.showOverallProgress(++overall_, 3 * activeJobs_);
    if (continuing()) {
        // Short rows are grown so the last-run cell exists before it is written.
        if (jobs_[row].size() < djColumnCount)
            jobs_[row].resize(djColumnCount);
        jobs_[row][djLastRun] = startText_;
        observer_.lastRunWritten(row, startText_);
    }
    // Bytes are counted even after an Abort; integer division drops the remainder, e.g. 1500 bytes
    // count as 1 kB.
    const std::int64_t kilobytes = engine_.TotalBytes() / 1024;
    totals_.kilobytes += kilobytes;
    report(text(lang::FilesBackedUp) + " " + std::to_string(engine_.FilesDone()) + ",  ca. " +
           std::to_string(kilobytes) + " kB");
    totals_.files += engine_.FilesDone();

    show(DiskRunDetail::Status, text(lang::RemovingOldBackups));
    int removed = 0;
    // Pruning is skipped after an Abort and then reports 0 removed.
    if (continuing())
        removed = RemoveOldDiskArchives(CellOf(jobs_[row], djTarget), settings_.maxAgeDays,
                                        settings_.minKeep, now());
    observer_.showOverallProgress(++overall_, 3 * activeJobs_);
    report(text(lang::OldBackupsRemoved) + " " + std::to_string(removed));
}

bool DiskBackupRun::makeArchive(std::size_t row)
{
    const std::string folder = CellOf(jobs_[row], djTarget);
    // The detail deduplication restarts for each job.
    lastDetail_.clear();
    detailCount_ = 0;
    if (!createPrivateFolders(folder)) {
        const std::string line = text(lang::BackupTargetCannotBeCreated) + ": " + folder;
        observer_.showMessage(line);
        report(line);
        // A target that cannot be created stops the whole run, not only this job.
        continue_.store(false);
        return false;
    }
    // Writes the job's archive into the target folder under the run's shared name.
    switch (MakeJobArchive(engine_, DiskJobFileListEntry(jobs_[row]), JoinPath(folder, archiveName_))) {
    case JobArchiveResult::Written:
        break;
    case JobArchiveResult::NothingSelected:
        report(text(lang::NothingToBackUp));
        break;
    case JobArchiveResult::Failed:
        report(text(lang::BackupFailed));
        break;
    }
    // An empty or failed archive is only reported; the caller still records the job.
    return true;
}

void DiskBackupRun::finish()
{
    show(DiskRunDetail::Status, text(lang::Ready));
    report("");
    report("Totals:");
    // `completed` reflects continuing() at the end, so an Abort or an uncreatable target gives the
    // aborted text.
    totals_.completed = continuing();
    const std::string result =
        totals_.completed ? text(lang::RunResult) + ", " + std::to_string(totals_.files) + " " +
                                text(lang::RunFiles) + ", ca. " + Megabytes(totals_.kilobytes) + " MB."
                          : text(lang::RunResult) + ", " + text(lang::RunAborted);
    show(DiskRunDetail::Result, result);
    report(result);
    report("");
    report(text(lang::RunFinishedAt) + " " + FormatLocalTime(now(), "%d-%m-%Y %H:%M"));
    report(std::string(kClosingDashes, '-'));
    report(" ");
    showElapsed();
    // The observer learns the end only after the last report and elapsed lines.
    observer_.runEnded();
}

} // namespace ulvex
