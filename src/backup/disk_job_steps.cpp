/*
 * Carries out the disk-run steps that both the desktop program and the service use. Target folders
 * become comparison keys, and a job row yields its active flag and its engine file-list entry.
 * SetUpEngineForDiskRun stores its choices on the engine object. MakeJobArchive's Backup call then
 * runs with those choices, and any failed or empty archive is removed with its numbered volumes.
 * The before and after programs are run with a second-precision timestamp argument. The functions
 * share no state of their own.
 */
#include "backup/disk_job_steps.h"

#include "common/job_lists.h"
#include "common/table_cells.h"
#include "common/time_stamp.h"
#include "platform/ascii_case.h"
#include "platform/folder_files.h"
#include "platform/join_path.h"
#include "platform/process.h"
#include "platform/text_pieces.h"

#include <filesystem>
#include <system_error>

namespace ulvex {

std::string DiskTargetKey(std::string_view folder)
{
    std::string key = TrimBlanks(folder);
    // The size check keeps a lone "/" as the root instead of emptying it; e.g. " /data/backup// "
    // trims and strips to "/data/backup" and then becomes "/DATA/BACKUP".
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return asciiUpperCase(key);
}

bool IsActiveDiskJob(const TableRow& row)
{
    // Only an exact "Y" after trimming counts, so a lower-case "y" leaves the job inactive.
    return TrimBlanks(CellOf(row, djActive)) == "Y";
}

std::string DiskJobFileListEntry(const TableRow& row)
{
    std::string mask = TrimBlanks(CellOf(row, djMask));
    if (mask.empty())
        mask = "*.*";
    std::string entry = JoinPath(CellOf(row, djSource), mask);
    if (TrimBlanks(CellOf(row, djSubDirs)) == "Y")
        entry += " /s";
    return entry;
}

void SetUpEngineForDiskRun(TBackupFile& engine, TBackupMode mode,
                           const std::vector<std::string>& ignoreList)
{
    engine.ExcludeList = ignoreList;
    engine.setBackupMode(mode);
    engine.CompressionLevel = clFastest;
    engine.RestoreFullPath = true;
    engine.RestoreMode = rmAll;
    engine.SaveFileID = true;
    engine.SetArchiveFlag = true;
    engine.MaxSize = kDiskVolumeSize;
}

bool IsEngineFileListFile(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = asciiUpperCase(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // A path with no slash is taken whole as the name; e.g. "/tmp/fid0001.tmp" upper-cases to
    // "FID0001.TMP" and matches.
    return name.starts_with("FID") && name.ends_with("TMP");
}

JobArchiveResult MakeJobArchive(TBackupFile& engine, const std::string& entry,
                                const std::string& archive)
{
    bool ok = false;
    try {
        // The exception is swallowed so that the cleanup below still runs and the caller sees
        // Failed.
        ok = engine.Backup({entry}, archive);
    } catch (...) {
        ok = false;
    }
    // A successful Backup that archived zero files is not Written: it falls through so its empty
    // archive is deleted too.
    if (ok && engine.FilesDone() > 0)
        return JobArchiveResult::Written;
    DeleteArchiveWithVolumes(archive);
    return ok ? JobArchiveResult::NothingSelected : JobArchiveResult::Failed;
}

// Reaching here with ok still true means Backup succeeded but FilesDone was 0.
void DeleteArchiveWithVolumes(const std::string& archive)
{
    std::error_code ec;
    // The error_code overload keeps an absent archive from throwing, so the volume sweep still
    // runs.
    std::filesystem::remove(archive, ec);
    const std::filesystem::path path(archive);
    // For "/t/job.zip" the stem is "job.", so "job.002" matches; a name matches only as the stem,
    // a dot and exactly three digits.
    const std::string stem = path.stem().string() + ".";
    const auto names = FileNamesInFolder(path.parent_path().string());
    // An unreadable folder ends the sweep after only the main archive's removal was tried.
    if (!names)
        return;
    for (const std::string& name : *names) {
        const bool volume = name.size() == stem.size() + 3 && name.starts_with(stem) &&
                            isAsciiDigit(name[stem.size()]) && isAsciiDigit(name[stem.size() + 1]) &&
                            isAsciiDigit(name[stem.size() + 2]);
        if (volume)
            std::filesystem::remove(path.parent_path() / name, ec);
    }
}

int RunDiskRunProgram(const std::string& program, const std::string& argument)
{
    return RunAndWait(program, argument).exitCode;
}

std::string RunProgramArgument(const std::tm& now)
{
    // E.g. 3 March 2024 at 20:15:07 gives "20240303201507".
    return FormatLocalTime(now, "%Y%m%d%H%M%S");
}

} // namespace ulvex
