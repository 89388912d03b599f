/*
 * Runs every runnable disk job once into its target folder and reports the run. RunDiskBackup
 * builds a DiskRun whose run() resets the status board, binds the engine's progress and error
 * events to the run, runs the before program in full mode, computes one archive name and backs up
 * each runnable job in table order. Each job step checks that the target is not used twice, waits
 * for the source folder, writes the archive, stamps the last-run time and prunes old archives.
 * Afterwards the job table is saved and totals are written. The destructor unbinds the events and
 * clears the gate's disk-run mark however run() ends.
 */
#include "service/disk_run.h"

#include "backup/disk_archive_name.h"
#include "backup/free_space.h"
#include "backup/disk_backup_retention.h"
#include "backup/disk_job_steps.h"
#include "platform/private_folders.h"
#include "common/job_lists.h"
#include "common/table_cells.h"
#include "service/run_report_writer.h"
#include "platform/join_path.h"
#include "common/report_file.h"
#include "common/time_stamp.h"
#include "backup/wait_for_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ulvex {

namespace {

// Job names longer than this are cut before they go on the status board.
constexpr std::size_t kStatusJobNameMax = 100;

bool isRunnable(const TableRow& row)
{
    // A job runs only when it is active and its name, source and target cells are all filled; an
    // active job missing one of them still counts toward activeJobs.
    return IsActiveDiskJob(row) && !CellOf(row, djName).empty() && !CellOf(row, djSource).empty() &&
           !CellOf(row, djTarget).empty();
}

// The state of one disk run.
class DiskRun : private RunReportWriter {
public:
    DiskRun(ServiceContext& c, TBackupMode mode) : RunReportWriter(c), c_(c), mode_(mode) {}
    // Unbinds the engine's events from this run and clears its busy mark,
    // also when the run ends early.
    ~DiskRun()
    {
        c_.engine.OnProgress = nullptr;
        c_.engine.OnError = nullptr;
        c_.gate.SetDiskRun(false);
    }
    DiskRun(const DiskRun&) = delete;
    DiskRun& operator=(const DiskRun&) = delete;
    void run();

private:
    void failure(const std::string& line)
    {
        report_.WriteLog(true, line);
        report_.SetErrorFlag(kDiskRunError);
    }
    void runProgram(const std::string& program, const char* exitLabel);
    void setUpEngine();
    void backUpJob(TableRow& row);
    bool makeArchive(const TableRow& row, const std::string& archive);
    void onProgress(const std::string& fileName);

    ServiceContext& c_;
    TBackupMode mode_;
    std::string archiveName_;
    std::string startText_;
    std::int64_t files_ = 0;
    std::int64_t bytes_ = 0;
    std::vector<std::pair<std::string, std::string>> targetsUsed_;  // key, job name
    std::string lastDetail_;
    int detailCount_ = 0;
};

void DiskRun::runProgram(const std::string& program, const char* exitLabel)
{
    const int exitCode = RunDiskRunProgram(program, RunProgramArgument(c_.clock.LocalNow()));
    important(PadLabel(exitLabel) + std::to_string(exitCode));
}

void DiskRun::setUpEngine()
{
    TBackupFile& e = c_.engine;
    SetUpEngineForDiskRun(e, mode_, c_.config.ignoreList);
    // Counter and disk-request events are not used in a disk run.
    e.OnCounter = nullptr;
    e.OnNeedDisk = nullptr;
    // Both lambdas capture this, which is why the destructor resets them.
    e.OnError = [this](TBackupFile&, int error, const std::string& text) {
        important(label(lang::EngineError) + std::to_string(error) + ": " + text);
    };
    e.OnProgress = [this](TBackupFile&, const std::string& fileName, TPercentage, bool& cont) {
        onProgress(fileName);
        // The run never asks the engine to stop from a progress event.
        cont = true;
    };
}

void DiskRun::onProgress(const std::string& fileName)
{
    const std::string path = TrimBlanks(fileName);
    if (path.empty())
        return;
    if (IsFileListTempFile(path))
        return;
    const bool debugMode = report_.Settings().debugMode;
    // Details are logged only when file details or debug mode are on, and a name repeated in
    // consecutive events is written once.
    if ((!c_.config.fileDetails && !debugMode) || path == lastDetail_)
        return;
    lastDetail_ = path;
    // detailCount_ numbers the lines; makeArchive resets it and lastDetail_ for each job, so
    // numbering restarts at 1.
    report_.WriteLog(!debugMode, FileDetailLine(++detailCount_, path));
}

bool DiskRun::makeArchive(const TableRow& row, const std::string& archive)
{
    const std::string entry = DiskJobFileListEntry(row);
    lastDetail_.clear();
    detailCount_ = 0;

    const std::string folder = CellOf(row, djTarget);
    // Only a target folder that cannot be created makes this return false, and the caller then
    // skips the remaining job steps.
    if (!createPrivateFolders(folder)) {
        failure(label(lang::BackupTargetCannotBeCreated) + folder);
        return false;
    }
    important(label(lang::FreeSpace) + FormatThousands(FreeSpace(folder)));

    // A job with nothing to back up and a failed archive both return true, so the job still gets
    // its last-run time, totals and pruning.
    switch (MakeJobArchive(c_.engine, entry, archive)) {
    case JobArchiveResult::Written:
        break;
    case JobArchiveResult::NothingSelected:
        debug(c_.Text(lang::NothingToBackUp));
        break;
    case JobArchiveResult::Failed:
        failure(c_.Text(lang::BackupFailed));
        break;
    }
    return true;
}

void DiskRun::backUpJob(TableRow& row)
{
    const std::string name = CellOf(row, djName);
    c_.board.Update([&](TAgentStatus& s) {
        ++s.jobNumber;
        s.jobName = name.substr(0, kStatusJobNameMax);
    });
    important(JobHeaderLines(textOf(), name));

    // Targets are compared by DiskTargetKey. The first job keeps the target, and a later job with
    // the same key is reported and skipped.
    const std::string key = DiskTargetKey(CellOf(row, djTarget));
    for (const auto& [usedKey, owner] : targetsUsed_) {
        if (usedKey == key) {
            // The two target texts are whole sentences: written as they are, not
            // as cut labels. The second job named is the one passed over.
            failure(c_.Text(lang::TargetAlreadyUsed) + " " + c_.Text(lang::TargetUsedByJobs) + " \"" + owner + "\", \"" + name + "\"");
            return;
        }
    }
    targetsUsed_.emplace_back(key, name);

    const std::string source = CellOf(row, djSource);
    // The result is not used; the is_directory check below decides whether the job goes on.
    WaitForFolder(source);
    std::error_code ec;
    if (!std::filesystem::is_directory(source, ec)) {
        failure(label(lang::SourceFolderMissing) + source);
        return;
    }
    c_.engine.BackupTitle = name;
    // SkippedList is emptied so the skipped-file lines list this job's files only.
    c_.engine.SkippedList.clear();
    if (!makeArchive(row, JoinPath(CellOf(row, djTarget), archiveName_)))
        return;
    important(SkippedFileLines(textOf(), c_.engine.SkippedList));
    // A short row is widened to all columns so djLastRun can be written.
    if (row.size() <= djLastRun)
        row.resize(djColumnCount);
    row[djLastRun] = startText_;
    important(FileAndByteLines(textOf(), lang::FilesBackedUp, c_.engine.FilesDone(), c_.engine.TotalBytes()));
    files_ += c_.engine.FilesDone();
    bytes_ += c_.engine.TotalBytes();
    c_.board.Update([&](TAgentStatus& s) {
        // The board keeps the run's file count as a 32-bit number.
        s.files = static_cast<std::int32_t>(files_);
        s.bytes = bytes_;
    });
    // Pruning uses the configured age and minimum number kept, measured from the current local
    // time.
    const int removed = RemoveOldDiskArchives(CellOf(row, djTarget), c_.config.diskRemoveAfter,
                                         c_.config.diskMinKeep, c_.clock.LocalNow());
    important(label(lang::OldBackupsRemoved) + std::to_string(removed));
}

void DiskRun::run()
{
    Table& jobs = c_.config.diskJobs;
    int active = 0;
    std::vector<std::string> targets;
    // Both loops start at 1, so the first row is never counted or run.
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        if (IsActiveDiskJob(jobs[i]))
            ++active;
        if (isRunnable(jobs[i]))
            targets.push_back(CellOf(jobs[i], djTarget));
    }
    c_.board.Update([&](TAgentStatus& s) {
        s.activeJobs = active;
        s.jobNumber = 0;
        s.jobName.clear();
        s.files = 0;
        s.bytes = 0;
    });
    // With no active job nothing else happens: no engine setup, no gate mark and no table save.
    if (active == 0) {
        important("No jobs active");
        return;
    }
    setUpEngine();
    if (!c_.engine.archiveFlagStore())
        important("The archive-attribute store cannot be opened: every file is saved as in a full backup");
    // Set only after the no-job return; the destructor clears it.
    c_.gate.SetDiskRun(true);
    const std::tm start = c_.clock.LocalNow();
    startText_ = FormatLocalTime(start, "%d %b %Y %H:%M");
    // The before and after programs run only in full mode (bmAll).
    const bool full = mode_ == bmAll;
    if (full && !TrimBlanks(c_.config.runBefore).empty())
        runProgram(TrimBlanks(c_.config.runBefore), "Run before, exitcode");
    // Computed once before the loop from the start time, the mode and all runnable targets, so
    // every job writes the same file name into its own target folder.
    archiveName_ = DiskArchiveName(start, mode_, targets);

    for (std::size_t i = 1; i < jobs.size(); ++i)
        if (isRunnable(jobs[i]))
            backUpJob(jobs[i]);

    if (full && !TrimBlanks(c_.config.runAfter).empty())
        runProgram(TrimBlanks(c_.config.runAfter), "Run after, exitcode");
    // The table is saved after all jobs, even when some failed, to keep the last-run times
    // backUpJob wrote into the rows.
    if (std::string error; !SaveServiceJobTable(c_.names.diskJobsFile, jobs, &error))
        failure("Cannot save the last-run times in " + c_.names.diskJobsFile + ": " + error);
    important("");
    important("Totals:");
    important(FileAndByteLines(textOf(), lang::RunFiles, files_, bytes_));
    important(RunEndLines(textOf(), c_.clock.LocalNow()));
}

} // namespace

void RunDiskBackup(ServiceContext& context, TBackupMode mode)
{
    // The temporary DiskRun is destroyed at the end of this statement, which unbinds the engine
    // events.
    DiskRun(context, mode).run();
}

} // namespace ulvex
