#pragma once

// The desktop program's disk backup run: every active disk job into a new
// archive in its target folder, full or incremental, with the report lines,
// the progress display and the removal of old archives after each job. It
// knows nothing of windows: the caller gives the settings, the job table,
// the engine, the continue flag that Abort clears, and an observer that
// receives report lines and display events (on the run's own thread).

#include "common/table.h"
#include "engine/backup_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace ulvex {

class LanguageTexts;

// What the run shows, each a value of the details display.
enum class DiskRunDetail {
    Action,         // full or incremental backup
    TargetKind,     // "Disk"
    JobsDone,       // "done/active", then the count
    CurrentBackup,  // the job's name
    Status,         // what the run does now
    CurrentFile,
    TotalFiles,
    TotalBytes,     // kilobytes followed by " kB"
    Elapsed,        // "hh:nn:ss"
    Mode,
    Result,
};

class DiskRunObserver {
public:
    virtual ~DiskRunObserver() = default;
    // A line of the run's report.
    virtual void reportLine(const std::string& line) = 0;
    virtual void showDetail(DiskRunDetail detail, const std::string& value) = 0;
    // The status bar's file counter ("File # 12", "Dirs: 3, files: 40").
    virtual void showCounter(const std::string&) {}
    virtual void showJobProgress(int /*percent*/) {}
    virtual void showOverallProgress(int /*value*/, int /*maximum*/) {}
    // The job of table row `row` (1 = first job) is being backed up.
    virtual void selectJob(std::size_t /*row*/) {}
    // A message box (not shown in the silent state; the line is reported
    // where the run wants it in the report).
    virtual void showMessage(const std::string& text) = 0;
    // The run passed the target check and starts (busy, tray, locks) and
    // ends (all undone). Not called for a refused run.
    virtual void runStarted() {}
    virtual void runEnded() {}
    // The job of table row `row` finished: its last-run cell is `lastRun`.
    virtual void lastRunWritten(std::size_t /*row*/, const std::string& /*lastRun*/) {}
};

struct DiskRunSettings {
    TBackupMode mode = bmAll;
    std::string runBefore;                // program run before a full run; empty: none
    std::string runAfter;                 // program run after a full run; empty: none
    int maxAgeDays = 14;                  // removal of old archives
    int minKeep = 3;
    bool fileDetails = false;             // one report line per archived file
    std::vector<std::string> ignoreList;
    // The local time (tests set it); LocalNow otherwise.
    std::function<std::tm()> clock;
};

// The totals of a finished run.
struct DiskRunTotals {
    bool refused = false;   // two active jobs share a target folder
    bool completed = false; // the continue flag was still set at the end
    int jobsDone = 0;
    std::int64_t files = 0;
    std::int64_t kilobytes = 0;
};

class DiskBackupRun {
public:
    // `jobs` is the disk job table (row 0 the titles); the run writes the
    // last-run cells of the jobs it finished into it.
    DiskBackupRun(const DiskRunSettings& settings, Table& jobs, const LanguageTexts& texts,
                  TBackupFile& engine, std::atomic<bool>& continueFlag, DiskRunObserver& observer);
    ~DiskBackupRun();
    DiskBackupRun(const DiskBackupRun&) = delete;
    DiskBackupRun& operator=(const DiskBackupRun&) = delete;

    // The header lines of the report (text 72 with the date, text 76 or 77),
    // then the run. The engine is set up here; its events are this run's
    // until the run returns.
    DiskRunTotals run();

    // Pairs of active jobs (table rows) whose target folders are the same,
    // compared after trimming and without regard to case.
    static std::vector<std::pair<std::size_t, std::size_t>> SharedTargets(const Table& jobs);

private:
    std::string text(int number) const;
    std::tm now() const;
    void report(const std::string& line) { observer_.reportLine(line); }
    void show(DiskRunDetail detail, const std::string& value) { observer_.showDetail(detail, value); }
    void showElapsed();
    bool continuing() const { return continue_.load(); }
    bool refuseSharedTargets();
    void bindEngineEvents();
    void runProgram(const std::string& program, const std::string& argument, const char* label);
    void backUpJob(std::size_t row);
    bool makeArchive(std::size_t row);
    void onProgress(const std::string& fileName, TPercentage percent, bool& cont);
    void onCounter(int dirCount, int fileCount, const std::string& dir);
    void finish();

    DiskRunSettings settings_;
    Table& jobs_;
    const LanguageTexts& texts_;
    TBackupFile& engine_;
    std::atomic<bool>& continue_;
    DiskRunObserver& observer_;

    std::chrono::steady_clock::time_point started_;
    std::string startText_;
    std::string archiveName_;
    int activeJobs_ = 0;
    int overall_ = 0;
    DiskRunTotals totals_;
    std::string lastDetail_;
    int detailCount_ = 0;
};

} // namespace ulvex
