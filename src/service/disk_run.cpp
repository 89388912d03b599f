#include "service/disk_run.h"

#include "common/disk_backup_retention.h"
#include "common/private_folders.h"
#include "common/job_lists.h"
#include "service/table_cells.h"
#include "common/join_path.h"
#include "common/report_file.h"
#include "common/time_stamp.h"
#include "common/wait_for_folder.h"
#include "platform/ascii_case.h"
#include "platform/process.h"

#include <cstdio>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace ulvex {

namespace {

constexpr std::int64_t kDiskVolumeSize = 1000000000;
constexpr std::size_t kStatusJobNameMax = 100;

// A target folder in the form two targets are compared in.
std::string targetKey(std::string_view folder)
{
    std::string key = TrimBlanks(folder);
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return asciiUpperCase(key);
}

bool isActive(const TableRow& row)
{
    return TrimBlanks(CellOf(row, djActive)) == "Y";
}

bool isRunnable(const TableRow& row)
{
    return isActive(row) && !CellOf(row, djName).empty() && !CellOf(row, djSource).empty() &&
           !CellOf(row, djTarget).empty();
}

bool hasFileWithStem(const std::string& folder, const std::string& stem)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
            name[stem.size()] == '.')
            return true;
    }
    return false;
}

void deleteArchive(const std::string& archive)
{
    std::error_code ec;
    std::filesystem::remove(archive, ec);
}

// The state of one disk run.
class DiskRun {
public:
    DiskRun(ServiceContext& c, TBackupMode mode) : c_(c), report_(*c.report), mode_(mode) {}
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
    void important(const std::string& line) { report_.WriteLog(true, line); }
    void debug(const std::string& line) { report_.WriteLog(false, line); }
    void failure(const std::string& line)
    {
        report_.WriteLog(true, line);
        report_.SetErrorFlag(kDiskRunError);
    }
    std::string label(int text) const { return PadLabel(c_.Text(text)); }
    void runProgram(const std::string& program, const char* exitLabel);
    void setUpEngine();
    void backUpJob(TableRow& row);
    bool makeArchive(const TableRow& row, const std::string& archive);
    void onProgress(const std::string& fileName);

    ServiceContext& c_;
    ServiceReport& report_;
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
    const std::string argument = FormatLocalTime(c_.clock.LocalNow(), "%Y%m%d%H%M%S");
    const RunResult result = RunAndWait(program, argument);
    important(PadLabel(exitLabel) + std::to_string(result.exitCode));
}

void DiskRun::setUpEngine()
{
    TBackupFile& e = c_.engine;
    e.ExcludeList = c_.config.ignoreList;
    e.setBackupMode(mode_);
    e.CompressionLevel = clFastest;
    e.RestoreFullPath = true;
    e.RestoreMode = rmAll;
    e.SaveFileID = true;
    e.SetArchiveFlag = true;
    e.MaxSize = kDiskVolumeSize;
    e.OnCounter = nullptr;
    e.OnNeedDisk = nullptr;
    e.OnError = [this](TBackupFile&, int error, const std::string& text) {
        important(label(118) + std::to_string(error) + ": " + text);
    };
    e.OnProgress = [this](TBackupFile&, const std::string& fileName, TPercentage, bool& cont) {
        onProgress(fileName);
        cont = true;
    };
}

void DiskRun::onProgress(const std::string& fileName)
{
    const std::string path = TrimBlanks(fileName);
    if (path.empty())
        return;
    const std::string base = std::filesystem::path(path).filename().string();
    if (base.rfind("FID", 0) == 0 && base.size() >= 3 &&
        base.compare(base.size() - 3, 3, "tmp") == 0)
        return;
    const bool debugMode = report_.Settings().debugMode;
    if ((!c_.config.fileDetails && !debugMode) || path == lastDetail_)
        return;
    lastDetail_ = path;
    char counter[16];
    std::snprintf(counter, sizeof counter, "%6d", ++detailCount_);
    report_.WriteLog(!debugMode, "file " + std::string(counter) + ": " + path);
}

bool DiskRun::makeArchive(const TableRow& row, const std::string& archive)
{
    std::string mask = TrimBlanks(CellOf(row, djMask));
    if (mask.empty())
        mask = "*.*";
    std::string entry = JoinPath(CellOf(row, djSource), mask);
    if (TrimBlanks(CellOf(row, djSubDirs)) == "Y")
        entry += " /s";
    lastDetail_.clear();
    detailCount_ = 0;

    const std::string folder = CellOf(row, djTarget);
    if (!createPrivateFolders(folder)) {
        failure(label(66) + folder);
        return false;
    }
    important(label(361) + FormatThousands(FreeSpace(folder)));

    bool ok = false;
    try {
        ok = c_.engine.Backup({entry}, archive);
    } catch (...) {
        ok = false;
    }
    if (ok && c_.engine.FilesDone() == 0) {
        deleteArchive(archive);
        debug(c_.Text(259));
    } else if (!ok) {
        failure(c_.Text(67));
        deleteArchive(archive);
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
    important("");
    important(label(78) + name);

    const std::string key = targetKey(CellOf(row, djTarget));
    for (const auto& [usedKey, owner] : targetsUsed_) {
        if (usedKey == key) {
            // Texts 73 and 74 are whole sentences: written as they are, not
            // as cut labels. The second job named is the one passed over.
            failure(c_.Text(73) + " " + c_.Text(74) + " \"" + owner + "\", \"" + name + "\"");
            return;
        }
    }
    targetsUsed_.emplace_back(key, name);

    const std::string source = CellOf(row, djSource);
    WaitForFolder(source);
    std::error_code ec;
    if (!std::filesystem::is_directory(source, ec)) {
        failure(label(212) + source);
        return;
    }
    c_.engine.BackupTitle = name;
    c_.engine.SkippedList.clear();
    if (!makeArchive(row, JoinPath(CellOf(row, djTarget), archiveName_)))
        return;
    if (!c_.engine.SkippedList.empty()) {
        important(c_.Text(79));
        for (const auto& skipped : c_.engine.SkippedList)
            important("-  " + skipped);
    }
    if (row.size() <= djLastRun)
        row.resize(djColumnCount);
    row[djLastRun] = startText_;
    important(label(80) + FormatThousands(c_.engine.FilesDone()));
    important(PadLabel("Bytes") + FormatThousands(c_.engine.TotalBytes()));
    files_ += c_.engine.FilesDone();
    bytes_ += c_.engine.TotalBytes();
    c_.board.Update([&](TAgentStatus& s) {
        s.files = static_cast<std::int32_t>(files_);
        s.bytes = bytes_;
    });
    const int removed = RemoveOldBackups(CellOf(row, djTarget), c_.config.diskRemoveAfter,
                                         c_.config.diskMinKeep, c_.clock.LocalNow());
    important(label(81) + std::to_string(removed));
}

void DiskRun::run()
{
    Table& jobs = c_.config.diskJobs;
    int active = 0;
    std::vector<std::string> targets;
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        if (isActive(jobs[i]))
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
    if (active == 0) {
        important("No jobs active");
        return;
    }
    setUpEngine();
    if (!c_.engine.archiveFlagStore())
        important("The archive-attribute store cannot be opened: every file is saved as in a full backup");
    c_.gate.SetDiskRun(true);
    const std::tm start = c_.clock.LocalNow();
    startText_ = FormatLocalTime(start, "%d %b %Y %H:%M");
    const bool full = mode_ == bmAll;
    if (full && !TrimBlanks(c_.config.runBefore).empty())
        runProgram(TrimBlanks(c_.config.runBefore), "Run before, exitcode");
    archiveName_ = DiskArchiveName(start, mode_, targets);

    for (std::size_t i = 1; i < jobs.size(); ++i)
        if (isRunnable(jobs[i]))
            backUpJob(jobs[i]);

    if (full && !TrimBlanks(c_.config.runAfter).empty())
        runProgram(TrimBlanks(c_.config.runAfter), "Run after, exitcode");
    if (std::string error; !SaveServiceJobTable(c_.names.diskJobsFile, jobs, &error))
        failure("Cannot save the last-run times in " + c_.names.diskJobsFile + ": " + error);
    important("");
    important("Totals:");
    important(label(83) + FormatThousands(files_));
    important(PadLabel("Bytes") + FormatThousands(bytes_));
    important(label(85) + FormatLocalTime(c_.clock.LocalNow(), "%d-%m-%Y %H:%M"));
    important(std::string(58, '-'));
    important("");
}

} // namespace

std::string DiskArchiveName(const std::tm& start, TBackupMode mode,
                            const std::vector<std::string>& targetFolders)
{
    const char* extension = mode == bmAll ? ".QBU" : ".QBI";
    std::tm moment = start;
    moment.tm_sec = 0;
    // A day of minutes is far more than same-minute runs can ever take.
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const std::string stem = FormatLocalTime(moment, "%Y%m%d-%H%M");
        bool taken = false;
        for (const auto& folder : targetFolders)
            taken = taken || hasFileWithStem(folder, stem);
        if (!taken)
            return stem + extension;
        moment = ShiftLocalTime(moment, std::chrono::minutes(1));
    }
    return FormatLocalTime(start, "%Y%m%d-%H%M") + extension;
}

std::int64_t FreeSpace(const std::string& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) || access(folder.c_str(), X_OK) != 0)
        return -1;
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        return -2;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

void RunDiskBackup(ServiceContext& context, TBackupMode mode)
{
    DiskRun(context, mode).run();
}

} // namespace ulvex
