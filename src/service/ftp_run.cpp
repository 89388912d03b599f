/*
 * Runs the FTP backup of every active FTP job row. For each job, the source is scanned against a
 * file list: the saved list on an incremental run, an empty list on a full run. Changed files are
 * packed into archives in a private work folder and uploaded to the first server slot that
 * connects. Old backups on the server are then removed. Failures collect as bits in bits_, and
 * once any bit is set the remaining jobs are skipped. The job table with last-run times is saved
 * only when no bit was set. FtpRun's destructor clears the gate's FTP mark, also when run throws.
 */
#include "service/ftp_run.h"

#include "backup/delete_files.h"
#include "backup/ftp_archives.h"
#include "backup/ftp_backup_layout.h"
#include "backup/ftp_error_word.h"
#include "backup/ftp_file_list.h"
#include "backup/ftp_old_backups.h"
#include "backup/ftp_run_hooks.h"
#include "backup/ftp_scan.h"
#include "backup/ftp_server_choice.h"
#include "common/ftp_server_slot.h"
#include "backup/ftp_upload.h"
#include "common/job_lists.h"
#include "common/table_cells.h"
#include "service/run_report_writer.h"
#include "platform/private_folders.h"
#include "platform/temp_file.h"
#include "platform/join_path.h"
#include "common/report_file.h"
#include "common/time_stamp.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_protocol_log.h"

#include <system_error>

namespace ulvex {

namespace {

// Longer job names are cut to this length on the status board.
constexpr std::size_t kStatusJobNameMax = 100;

bool isActive(const TableRow& row)
{
    // Only a trimmed "Y" counts as active; "y" or "Yes" leave the job inactive.
    return TrimBlanks(CellOf(row, fjActive)) == "Y";
}

FtpServerSlots slotsOf(const ServiceConfig& config)
{
    // Each slot's texts are cut before the slots are used for connecting.
    FtpServerSlots slots = config.ftpServers;
    for (FtpServerSlot& slot : slots)
        CutSlotTexts(slot);
    return slots;
}

class FtpRun : private RunReportWriter {
public:
    FtpRun(ServiceContext& c, bool full) : RunReportWriter(c), c_(c), full_(full)
    {
        // Debug lines go into the report unmarked and important lines marked, as set by WriteLog's
        // first argument.
        hooks_.debugLine = [this](std::string_view l) { report_.WriteLog(false, l); };
        hooks_.importantLine = [this](std::string_view l) { report_.WriteLog(true, l); };
        client_.setReadTimeoutMs(kFtpReadTimeoutMs);
        client_.events().onStatus = [this](std::string_view text) {
            report_.WriteLog(false, "   ftp: " + std::string(text));
        };
        // In debug mode, every protocol line sent or received is written to the report prefixed
        // "TX: " or "RX: ".
        if (c_.config.debugMode) {
            log_.setSink([this](FtpLogDirection direction, std::string_view line) {
                report_.WriteLog(false, (direction == FtpLogDirection::Sent ? "TX: " : "RX: ") +
                                            std::string(line));
            });
            client_.setProtocolLog(&log_);
        }
    }
    // Clears the FTP busy mark, also when the run ends early.
    ~FtpRun() { c_.gate.SetFtpRun(false); }
    FtpRun(const FtpRun&) = delete;
    FtpRun& operator=(const FtpRun&) = delete;
    void run();

private:
    void runJob(TableRow& row);
    void uploadAndClean(const std::string& jobName);
    std::string fileListFolder() const
    {
        // An empty dataPath falls back to the data folder of the service names.
        return c_.config.dataPath.empty() ? c_.names.dataFolder : c_.config.dataPath;
    }

    ServiceContext& c_;
    bool full_;
    FtpRunHooks hooks_;
    FtpProtocolLog log_;
    FtpClient client_;
    FtpServerSlots slots_;
    std::string workFolder_;
    std::string backupFolder_;
    std::string startText_;
    unsigned bits_ = 0;
    std::int64_t files_ = 0;
    std::int64_t bytes_ = 0;
};

void FtpRun::uploadAndClean(const std::string& jobName)
{
    const auto chosen = ChooseFtpServer(client_, slots_, hooks_);
    if (!chosen) {
        // No server connected: nothing is sent, and the bit stops this job's list commit and all
        // later jobs.
        bits_ |= ftpCannotConnect;
        return;
    }
    const FtpServerSlot& slot = slots_[static_cast<std::size_t>(*chosen)];
    important(PadLabel("Host") + slot.name);
    // The free backup folder is chosen on the connection ChooseFtpServer opened. That connection
    // is then closed, and the upload makes its own connections per slot.
    const FtpBackupTarget target{FtpJobFolderName(jobName),
                                 ChooseFreeBackupFolder(client_, FtpJobFolderName(jobName),
                                                        backupFolder_, hooks_)};
    client_.disconnect();

    const FtpUploadResult upload =
        UploadAllFilesPerConnection(client_, slot, target, workFolder_, hooks_);
    if (upload.reconnectFailed)
        bits_ |= ftpCannotReconnect;
    if (upload.outcome != FtpUploadOutcome::Done)
        bits_ |= ftpCannotSend;
    // An incomplete upload skips the removal, so old backups are never removed while the new one
    // is missing.
    if (bits_ != 0)
        return;

    debug("Start Removing Old Backups");
    // Removing old backups needs a fresh connection to the same slot.
    if (!ReconnectToSlot(client_, slot, hooks_)) {
        bits_ |= ftpCannotRemoveOld;
        client_.disconnect();
        return;
    }
    debug("CHDIR " + target.jobFolder);
    if (!client_.changeDir(target.jobFolder)) {
        important("Cannot CHDir to " + jobName);
        bits_ |= ftpCannotChangeDir;
    } else {
        // How many backups to keep and after how long they go come from ftpMinKeep and
        // ftpRemoveAfter, measured against local now.
        const OldBackupRemoval removal = RemoveOldFtpBackups(
            client_, c_.config.ftpMinKeep, c_.config.ftpRemoveAfter, c_.clock.LocalNow(), hooks_);
        important(label(lang::OldBackupsRemoved) + std::to_string(removal.removed));
    }
    client_.disconnect();
}

void FtpRun::runJob(TableRow& row)
{
    const std::string name = CellOf(row, fjName);
    const std::filesystem::path listFile = JoinPath(fileListFolder(), FtpFileListName(name));
    // A full run starts from an empty list, so every scanned file counts as changed. An
    // incremental run loads the saved list when one exists.
    FtpFileList list = FtpFileList::Empty(false);
    std::error_code ec;
    // An error while checking existence counts as a missing list, so the job behaves like a full
    // run.
    if (!full_ && std::filesystem::exists(listFile, ec))
        list.load(listFile);
    ScanFtpSource(list, CellOf(row, fjSource), TrimBlanks(CellOf(row, fjMask)),
                  TrimBlanks(CellOf(row, fjSubDirs)) == "Y", c_.config.ignoreList);
    const FtpChangeSummary changes = list.markChanged();
    // With no changed files there are no archives and no upload, and the job's last-run time stays
    // unchanged.
    if (changes.files == 0)
        return;

    const FtpArchiveOutcome archives = MakeFtpArchives(c_.engine, list, workFolder_, name, hooks_);
    if (archives.compressFailed())
        bits_ |= ftpCannotCompress;
    important(SkippedFileLines(textOf(), c_.engine.SkippedList));
    // The list is saved into the work folder next to the archives, so it goes up with them.
    if (list.save(JoinPath(workFolder_, FtpFileListName(name)), TableStyle::BareEmpty) != TableFileStatus::Ok) {
        important("Cannot write the file list " + FtpFileListName(name));
        bits_ |= ftpCannotCompress;
    }

    // A packing or list failure reports zero files for this job and leaves the upload undone.
    if (bits_ != 0) {
        important(FileAndByteLines(textOf(), lang::FilesBackedUp, 0, 0));
        return;
    }
    uploadAndClean(name);
    if (bits_ == 0) {
        // Scan times are committed only after upload and removal both succeeded. Otherwise the
        // saved list stays as it was, and the next incremental run sends the same files again.
        list.commitScanTimes();
        if (list.save(listFile, TableStyle::BareEmpty) != TableFileStatus::Ok) {
            important("Cannot save the file list " + listFile.string() +
                      ": the next incremental backup sends these files again");
            report_.SetErrorFlag(kFtpRunError);
        }
    }
    // A row shorter than the last-run column is widened to the full column count before writing.
    if (row.size() <= fjLastRun)
        row.resize(fjColumnCount);
    // The time is written even after a failed upload, but the table reaches disk only when bits_
    // is zero at the end.
    row[fjLastRun] = startText_;
    important(FileAndByteLines(textOf(), lang::FilesBackedUp, changes.files, changes.bytes));
    files_ += changes.files;
    bytes_ += changes.bytes;
    c_.board.Update([&](TAgentStatus& s) {
        s.files = static_cast<std::int32_t>(files_);
        s.bytes = bytes_;
    });
}

void FtpRun::run()
{
    c_.gate.SetFtpRun(true);
    Table& jobs = c_.config.ftpJobs;
    slots_ = slotsOf(c_.config);
    // The archives wait for their upload in a folder no one else can enter.
    const PrivateWorkFolder workFolder(tempFolder(), "UlvexBackupService.");
    workFolder_ = workFolder.path();
    // An empty path means the private folder could not be made.
    const bool workFolderOk = !workFolder_.empty();

    int active = 0;
    // Row 0 is the header and is skipped; the same holds in the job loop below.
    for (std::size_t i = 1; i < jobs.size(); ++i)
        active += isActive(jobs[i]) ? 1 : 0;
    c_.board.Update([&](TAgentStatus& s) {
        s.jobNumber = 0;
        s.activeJobs = active;
        s.jobName.clear();
        s.files = 0;
        s.bytes = 0;
    });
    // Bits set here stop every job from running. An empty table sets both this bit and the next
    // one.
    if (jobs.empty())
        bits_ |= ftpNoBackupsDefined;
    if (active == 0)
        bits_ |= ftpNoActiveBackups;
    if (!workFolderOk)
        bits_ |= ftpCannotCreateTempDir;

    const std::tm start = c_.clock.LocalNow();
    // The same start time goes into every job's last-run cell and into the backup folder name
    // shared by all jobs of this run.
    startText_ = FormatLocalTime(start, "%d %b %Y %H:%M");
    backupFolder_ = FtpBackupFolderName(full_, start);

    for (std::size_t i = 1; i < jobs.size(); ++i) {
        if (!isActive(jobs[i]))
            continue;
        const std::string name = CellOf(jobs[i], fjName);
        important(JobHeaderLines(textOf(), name));
        c_.board.Update([&](TAgentStatus& s) {
            ++s.jobNumber;
            s.jobName = name.substr(0, kStatusJobNameMax);
        });
        // The work folder is emptied before each job, so a job uploads only its own archives. A
        // failure here stops this job and all later ones.
        if (workFolderOk && !DeleteFilesInFolder(workFolder_))
            bits_ |= ftpCannotEmptyTempDir;
        if (bits_ == 0)
            runJob(jobs[i]);
    }

    if (bits_ != 0) {
        important(FtpErrorLine(bits_));
        report_.SetErrorFlag(kFtpRunError);
    } else if (std::string error; !SaveServiceJobTable(c_.names.ftpJobsFile, jobs, &error)) {
        important("Cannot save the last-run times in " + c_.names.ftpJobsFile + ": " + error);
        report_.SetErrorFlag(kFtpRunError);
    }
    important("");
    important("Totals:");
    if (bits_ != 0) {
        important("Aborted");
    } else {
        important(FileAndByteLines(textOf(), lang::RunFiles, files_, bytes_));
    }
    important("");
    important(RunEndLines(textOf(), c_.clock.LocalNow()));
}

} // namespace

void RunFtpBackup(ServiceContext& context, bool full)
{
    // The temporary FtpRun is destroyed right after run returns or throws, and that clears the FTP
    // mark.
    FtpRun(context, full).run();
}

} // namespace ulvex
