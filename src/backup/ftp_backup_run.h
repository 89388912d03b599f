#pragma once

// The desktop program's FTP backup run: every active job of the FTP job list
// scanned, its changed files packed one archive each into the Temp folder,
// sent one file per connection to the first usable server slot, old backup
// folders removed and the job's file list updated. Runs on any thread; it
// reaches the window only through its display and report sinks and reads the
// caller's continue flag between steps. The scan, file list, archives,
// layout, upload and removal are the steps the service's FTP run uses too.

#include "backup/ftp_run_hooks.h"
#include "common/ftp_server_slot.h"
#include "common/table.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvex {

class FtpClient;
class FtpProtocolLog;
class TBackupFile;

struct FtpBackupRunSettings {
    bool full = true;
    FtpServerSlots servers;
    std::vector<std::string> ignoreList;
    std::string dataFolder;  // where the jobs' file lists are kept
    std::string workFolder;  // the desktop program's Temp folder
    int maxDays = 10;        // MaxTijd
    int minKeep = 10;        // MinKeep
    std::function<std::tm()> clock;  // local time; the system's when empty
};

// What the window shows of a run. Every member is optional; they are called
// on the run's thread.
struct FtpRunDisplay {
    std::function<void(std::string_view)> status;         // "Status:"
    std::function<void(std::string_view)> target;         // "To/From:"
    std::function<void(std::string_view)> currentBackup;  // "Current backup:"
    std::function<void(std::string_view, int percent)> currentFile;  // "Current file:" and file progress
    std::function<void(int begun, int active)> jobsDone;  // "Jobs done:"
    std::function<void(std::int64_t files, std::int64_t bytes)> totals;
    std::function<void(int step, int steps)> overall;     // overall progress
    std::function<void(long long seconds)> elapsed;       // "Time:"
    std::function<void(std::string_view)> clientStatus;   // status bar: the FTP client's state
    std::function<void(std::string_view)> transferRate;   // status bar: "Upload: 12.3 kB/s"
    std::function<void(std::string_view)> result;         // "Result:"
    std::function<void(std::string_view)> errorLine;      // the error line ("Action:", message box)
};

// The report side of a run.
struct FtpRunReport {
    std::function<void(std::string)> line;
    std::function<void(std::string_view path)> fileDetail;  // "file n: path" when file details are on
};

struct FtpBackupRunResult {
    unsigned errorWord = 0;   // FtpErrorBit bits, ftpAborted included
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::string resultLine;   // the "Result:" text
};

// Language text `number` of the current language.
using FtpRunTextOf = std::function<const std::string&(int number)>;

class FtpBackupRun {
public:
    FtpBackupRun(TBackupFile& engine, FtpClient& client, FtpBackupRunSettings settings, FtpRunTextOf text);

    FtpRunDisplay display;
    FtpRunReport report;
    // True while the run may go on; Abort makes it false.
    std::function<bool()> shouldContinue;

    // Runs every active job of `jobs` (row 0 the titles); each job's last-run
    // cell gets the start time as "dd-mm-yyyy hh:nn".
    FtpBackupRunResult run(Table& jobs);

private:
    struct Totals;
    void runJob(TableRow& row, Totals& totals);
    bool aborted() const { return shouldContinue && !shouldContinue(); }
    void line(std::string text) const;
    void show(const std::function<void(std::string_view)>& f, std::string_view text) const;
    std::tm now() const;
    void watchEngine();
    FtpRunHooks hooks() const;

    TBackupFile& engine_;
    FtpClient& client_;
    FtpBackupRunSettings settings_;
    FtpRunTextOf text_;
    unsigned bits_ = 0;
    std::string backupFolder_;
    std::string startText_;
    std::tm start_{};
    long long startSeconds_ = 0;
};

// Wires the client's events to the display: its state into the status bar,
// the transfer rate on each progress step, and an abort of the running
// transfer (the session ends) as soon as `aborted` turns true.
void WatchFtpTransfers(FtpClient& client, const FtpRunDisplay& display, std::function<bool()> aborted);

// "0.0 kB/s" of `bytes` moved in `seconds`, after "Upload: " or "Download: ".
std::string FtpTransferRateText(bool upload, std::int64_t bytes, double seconds);

} // namespace ulvex
